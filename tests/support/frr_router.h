#pragma once
// FRR as a router on the test's own network namespace: zebra and staticd with a configuration of
// a few thousand lines (so that a 24-line terminal pages it), bgpd when asked, their vtys on
// loopback ports with a password and an enable password, and vtysh as a login shell. Its files, the daemons' sockets
// among them, live in a folder of the test's own; the daemons run as FRR's own account, which is
// what lets vtysh (of the vty group) reach them. Call EnterPrivateNetwork() first.
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/remoteshell/ssh_test_support.h"
#include "tests/support/command_output.h"
#include "tests/support/shared_stage.h"
#include "tests/support/snmp_agent.h"
#include "tests/support/wait_for.h"

namespace testing_support {

class FrrRouter {
 public:
  static constexpr const char* kHostname = "router";
  static constexpr const char* kVtyPassword = "vty-pass";
  static constexpr const char* kEnablePassword = "enable-pass";
  static constexpr const char* kVtyGroup = "frrvty";

  explicit FrrRouter(int interfaces = 700, int routes = 600)
      : folder_(SharedStage::Get().NewFolder("frr")), port_(ssh_testing::ListenerPort()) {
    std::ofstream zebra(folder_ + "/zebra.conf");
    zebra << "hostname " << kHostname << "\npassword " << kVtyPassword << "\nenable password " << kEnablePassword
          << "\n!\n";
    for (int i = 0; i < interfaces; ++i)
      zebra << "interface t7eth" << i << "\n description uplink " << i << " to rack " << i % 40 << "\n ip address 10."
            << i / 250 << "." << i % 250 << ".1/24\nexit\n!\n";
    zebra.close();
    std::ofstream staticd(folder_ + "/staticd.conf");
    std::string route;
    for (int i = 0; i < routes; ++i) {
      route = "ip route 10.200." + std::to_string(i / 250) + "." + std::to_string(i % 250) + "/32 Null0";
      staticd << route << "\n";
    }
    staticd.close();
    ssh_testing::RunCommand("chown -R frr:frr " + folder_);
    zebra_ = Daemon("zebra", port_);
    // staticd waits for zebra's socket; its own vty takes a port nobody connects to.
    staticd_ = Daemon("staticd", ssh_testing::ListenerPort());
    // Both daemons answer once vtysh lists staticd's last route.
    auto listsLastRoute = [&] {
      const std::vector<std::string> lines = VtyshListing();
      return std::find(lines.begin(), lines.end(), route) != lines.end();
    };
    ready_ = ssh_testing::WaitForTcpPort(port_) &&
             WaitFor(listsLastRoute, std::chrono::seconds(60), std::chrono::milliseconds(200));
  }
  FrrRouter(const FrrRouter&) = delete;
  FrrRouter& operator=(const FrrRouter&) = delete;

  bool ready() const { return ready_; }
  int port() const { return port_; }
  int bgpPort() const { return bgpPort_; }
  // The daemons' folder: their configuration files, which `write memory` replaces, and sockets.
  const std::string& Folder() const { return folder_; }

  // bgpd beside them, its vty on a loopback port of its own with zebra's passwords, and peers
  // that stay shut down, so that its summary (lines wider than 80 columns) stays as it is.
  bool StartBgp(int peers) {
    bgpPort_ = ssh_testing::ListenerPort();
    std::ofstream bgpd(folder_ + "/bgpd.conf");
    bgpd << "hostname " << kHostname << "\npassword " << kVtyPassword << "\nenable password " << kEnablePassword
         << "\n!\nrouter bgp 65000\n bgp router-id 10.0.0.1\n";
    std::string peer;
    for (int i = 0; i < peers; ++i) {
      peer = "10.99." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
      bgpd << " neighbor " << peer << " remote-as " << 65100 + i << "\n neighbor " << peer << " description peer " << i
           << " of rack row " << i % 7 << "\n neighbor " << peer << " shutdown\n";
    }
    bgpd.close();
    ssh_testing::RunCommand("chown frr:frr " + folder_ + "/bgpd.conf");
    bgpd_ = Daemon("bgpd", bgpPort_, {"-Z", "-p", "0"});
    auto listsLastPeer = [&] {
      const std::vector<std::string> lines = VtyListing("show ip bgp summary", bgpPort_);
      return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(peer); });
    };
    return ssh_testing::WaitForTcpPort(bgpPort_) &&
           WaitFor(listsLastPeer, std::chrono::seconds(60), std::chrono::milliseconds(200));
  }

  // What a vty (zebra's, unless another port is given) itself lists after `terminal length 0`,
  // line by line.
  std::vector<std::string> VtyListing(const std::string& shown = "show running-config", int port = 0) const {
    std::string session =
        CommandOutput(std::string("printf '") + kVtyPassword + "\\r\\nenable\\r\\n" + kEnablePassword +
                      "\\r\\nterminal length 0\\r\\n" + shown + "\\r\\nexit\\r\\n' | timeout 20 busybox nc 127.0.0.1 " +
                      std::to_string(port != 0 ? port : port_));
    const std::string command = "# " + shown + "\r\n";
    size_t begin = session.find(command);
    size_t end = session.rfind(std::string("\r\n") + kHostname + "# exit");
    if (begin == std::string::npos || end == std::string::npos || end < begin) return {};
    return Lines(session.substr(begin + command.size(), end - begin - command.size()), "\r\n");
  }

  // What vtysh lists, without a pager.
  std::vector<std::string> VtyshListing() const {
    return Lines(CommandOutput("timeout 20 vtysh --vty_socket " + folder_ + " --config_dir " + ConfigFolder("") +
                               " -c 'show running-config'"),
                 "\n");
  }

  // A login shell that runs vtysh against these daemons, paging every output through pager
  // ("more", "less") when one is named, as `terminal paginate` in vtysh's configuration does.
  std::string VtyshShell(const std::string& pager = "") const {
    const std::string path = folder_ + "/vtysh" + pager + ".sh";
    std::ofstream script(path);
    script << "#!/bin/sh\n";
    if (!pager.empty()) script << "export VTYSH_PAGER=" << pager << "\n";
    script << "exec vtysh --vty_socket " << folder_ << " --config_dir " << ConfigFolder(pager) << "\n";
    script.close();
    chmod(path.c_str(), 0755);
    return path;
  }

 private:
  std::unique_ptr<ChildProcess> Daemon(const std::string& name, int port,
                                       const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> argv{"/usr/lib/frr/" + name,
                                  "-f",
                                  folder_ + "/" + name + ".conf",
                                  "-i",
                                  folder_ + "/" + name + ".pid",
                                  "-z",
                                  folder_ + "/zserv.api",
                                  "--vty_socket",
                                  folder_,
                                  "-A",
                                  "127.0.0.1",
                                  "-P",
                                  std::to_string(port),
                                  "-u",
                                  "frr",
                                  "-g",
                                  "frr"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return std::make_unique<ChildProcess>(argv);
  }

  // vtysh's own configuration: empty, or paging.
  std::string ConfigFolder(const std::string& pager) const {
    const std::string folder = folder_ + "/vtysh-conf" + pager;
    mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/vtysh.conf") << (pager.empty() ? "" : "terminal paginate\n");
    return folder;
  }

  static std::vector<std::string> Lines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
      size_t stop = text.find(end, start);
      if (stop == std::string::npos) stop = text.size();
      lines.push_back(text.substr(start, stop - start));
      start = stop + end.size();
    }
    return lines;
  }

  std::string folder_;
  int port_;
  std::unique_ptr<ChildProcess> zebra_;
  std::unique_ptr<ChildProcess> staticd_;
  std::unique_ptr<ChildProcess> bgpd_;
  int bgpPort_ = 0;
  bool ready_ = false;
};

}  // namespace testing_support
