#pragma once
// A window manager (openbox) on a private X display, as a user's desktop has one: it decorates,
// places and focuses the program's windows. Link the test with xcb.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace testing_support {

inline xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name),
      nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

class WindowManager {
 public:
  explicit WindowManager(const std::string& display) {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("DISPLAY", display.c_str(), 1);
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Managing once it names itself on the root window.
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t check = InternAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    for (int tries = 0; tries < 200 && !running_; ++tries) {
      xcb_get_property_reply_t* reply = xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
      running_ = reply && xcb_get_property_value_length(reply) > 0;
      std::free(reply);
      if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // openbox names itself before it takes the windows mapped meanwhile: managing for sure once
    // it has framed a window of ours.
    if (running_) running_ = FramesAWindow(connection, root);
    xcb_disconnect(connection);
  }
  ~WindowManager() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  bool Running() const { return running_; }

 private:
  // A window mapped while openbox still starts up is never framed: probes, each given a while,
  // until one is.
  static bool FramesAWindow(xcb_connection_t* connection, xcb_window_t root) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && !xcb_connection_has_error(connection))
      if (FramesProbe(connection, root, std::chrono::milliseconds(500))) return true;
    return false;
  }

  static bool FramesProbe(xcb_connection_t* connection, xcb_window_t root, std::chrono::milliseconds within) {
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    bool framed = false;
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!framed && std::chrono::steady_clock::now() < deadline) {
      xcb_generic_event_t* event = xcb_poll_for_event(connection);
      if (event == nullptr) {
        if (xcb_connection_has_error(connection)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      framed = (event->response_type & 0x7f) == XCB_REPARENT_NOTIFY;
      std::free(event);
    }
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
    return framed;
  }

  pid_t pid_ = -1;
  bool running_ = false;
};

}  // namespace testing_support
