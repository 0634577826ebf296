#pragma once
// What the shell speed benchmark times: fake devices on loopback addresses of their own (one
// common port, behind busybox's telnet server each, or all behind one sshd that runs the
// device of the address a connection reached), collected by the service's shell path (up to 16
// conversations at once) or by the peer client (tests/bench/shell_peer.py). Callers enter a
// network namespace of their own first, so the addresses and the port are theirs alone.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <time.h>

#include "service/shell_session/shell_session_channels.h"
#include "tests/support/fake_device.h"
#include "tests/support/ssh_device.h"

namespace shell_speed {

inline constexpr int kPort = 2323;
inline constexpr int kPeerThreads = 16;  // as many as the service's conversations at once

inline std::string Address(size_t index) { return "127.0.0." + std::to_string(index + 1); }

// A time, or why there is none; processor: this process's processor seconds in that time.
struct Timing {
  std::optional<double> seconds;
  std::string failure;
  double processor = 0;
};

inline double ProcessorSeconds() {
  timespec used{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

class Devices {
 public:
  // protocol: "telnet" or "ssh"; each device gets the options given, on its own address.
  Devices(const std::string& protocol, size_t count, testing_support::FakeDeviceOptions options) : protocol_(protocol) {
    options.mode = protocol;
    options.port = kPort;
    for (size_t i = 0; i < count; ++i) {
      options.address = Address(i);
      devices_.push_back(std::make_unique<testing_support::FakeDevice>(options));
    }
    if (protocol == "ssh") ServeOverSsh();
  }

  bool Ready() const { return !sshd_ || sshd_->ready(); }
  size_t Count() const { return devices_.size(); }
  const testing_support::FakeDevice& Device(size_t index) const { return *devices_[index]; }
  // Device options for the connections from now on (as FakeDevice::Override).
  void Override(const std::vector<std::pair<std::string, std::string>>& options) const {
    for (const auto& device : devices_) device->Override(options);
  }

  // The pool settings the service would use: telnet logs in and takes the privileged step with a
  // one-second time-out; SSH logs in by password with privileges already, with three seconds
  // for sshd's greeting, as an SSH pool of the service has at least.
  mirvale::ShellSettings Settings() const {
    mirvale::ShellSettings settings;
    settings.m_nRetries = 1;
    settings.m_nShellPort = kPort;
    settings.m_strBackupCommand = "show running-config";
    if (sshd_) {
      settings.m_bSsh = 1;
      settings.m_nTimeout = 3;
      settings.m_strShellUser = testing_support::kSshUser;
      settings.m_strShellPassword = testing_support::kSshPassword;
      return settings;
    }
    settings.m_bTelnet = 1;
    settings.m_nTimeout = 1;
    settings.m_strShellUser = "admin";
    settings.m_strShellPassword = "secret";
    settings.m_strPrivilegedCommand = "enable";
    settings.m_strPrivilegedPassword = "enablepw";
    return settings;
  }

  // The stored lines of every device: the command's echo, then its configuration.
  std::vector<std::string> Expected() const {
    std::vector<std::string> expected{"show running-config"};
    const auto& config = devices_.front()->options().config;
    expected.insert(expected.end(), config.begin(), config.end());
    return expected;
  }

  // Every device collected by the service's shell path, devices threads taking the next device
  // as a pool scan's do; the median seconds of the rounds, or the first device that was not
  // stored whole and exactly.
  Timing Mirvale(int rounds = 1) const {
    std::vector<double> took;
    const double processorBefore = ProcessorSeconds();
    const mirvale::ShellSettings settings = Settings();
    const std::vector<std::string> expected = Expected();
    for (int round = 0; round < rounds; ++round) {
      mirvale::ShellConversations conversations;
      std::vector<std::string> failures(devices_.size());
      std::atomic<size_t> next{0};
      auto start = std::chrono::steady_clock::now();
      std::vector<std::thread> threads;
      for (size_t t = 0; t < std::min<size_t>(devices_.size(), 64); ++t)
        threads.emplace_back([&] {
          for (size_t i; (i = next++) < devices_.size();)
            failures[i] = Mismatch(mirvale::CollectStoredShellLines(conversations, Address(i), settings), expected);
        });
      for (auto& thread : threads) thread.join();
      took.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      for (size_t i = 0; i < failures.size(); ++i)
        if (!failures[i].empty()) return {std::nullopt, "Mirvale, " + Address(i) + ": " + failures[i]};
    }
    std::sort(took.begin(), took.end());
    return {took[took.size() / 2], "", (ProcessorSeconds() - processorBefore) / rounds};
  }

  // The same devices through the peer client, 16 at once; pager: the words it answers.
  Timing Peer(const std::string& pager, int rounds = 1) const {
    std::string command = "/usr/bin/python3 " + Quoted(std::string(MIRVALE_SOURCE_DIR) + "/tests/bench/shell_peer.py") +
                          " --protocol " + protocol_ + " --threads " + std::to_string(kPeerThreads) + " --rounds " +
                          std::to_string(rounds) + " --pager " + Quoted(pager) + " --lines " +
                          std::to_string(Expected().size() - 1);
    if (sshd_) command += " --user " + std::string(testing_support::kSshUser) + " --askpass " + askpass_ / "askpass";
    for (size_t i = 0; i < devices_.size(); ++i) command += " " + Address(i) + ":" + std::to_string(kPort);
    std::string output;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
      char buffer[4096];
      while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
      pclose(pipe);
    }
    if (output.rfind("seconds ", 0) == 0) return {std::stod(output.substr(8)), ""};
    return {std::nullopt, "peer: " + output};
  }

 private:
  // One sshd for every device: it listens on the common port of every address of the
  // namespace, and its ForceCommand runs the device of the address the connection reached (the
  // third word of SSH_CONNECTION).
  void ServeOverSsh() {
    chmod(commands_.path().c_str(), 0755);
    std::ofstream script(commands_ / "device.sh");
    script << "#!/bin/sh\nset -- $SSH_CONNECTION\ncase \"$3\" in\n";
    for (size_t i = 0; i < devices_.size(); ++i) script << Address(i) << ") exec " << devices_[i]->Command() << " ;;\n";
    script << "esac\nexit 1\n";
    script.close();
    chmod((commands_ / "device.sh").c_str(), 0755);
    sshd_ = std::make_unique<testing_support::SshDeviceServer>(
        commands_ / "device.sh", std::vector<std::string>{"ListenAddress 0.0.0.0:" + std::to_string(kPort)});
    std::ofstream(askpass_ / "askpass") << "#!/bin/sh\necho '" << testing_support::kSshPassword << "'\n";
    chmod((askpass_ / "askpass").c_str(), 0755);
  }

  static std::string Mismatch(const mirvale::StoredShellLines& stored, const std::vector<std::string>& expected) {
    if (!stored.complete) return stored.logonFailed ? "logon failed" : "not collected whole";
    if (stored.lines == expected) return "";
    auto differs = std::mismatch(stored.lines.begin(), stored.lines.end(), expected.begin(), expected.end());
    return std::to_string(stored.lines.size()) + " lines instead of " + std::to_string(expected.size()) +
           ", the first differing at " + std::to_string(differs.first - stored.lines.begin()) + ": \"" +
           (differs.first != stored.lines.end() ? *differs.first : "") + "\" instead of \"" +
           (differs.second != expected.end() ? *differs.second : "") + "\"";
  }

  static std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }

  std::string protocol_;
  std::vector<std::unique_ptr<testing_support::FakeDevice>> devices_;
  testing_support::TempFolder commands_;
  testing_support::TempFolder askpass_;
  std::unique_ptr<testing_support::SshDeviceServer> sshd_;
};

}  // namespace shell_speed
