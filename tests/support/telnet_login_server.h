#pragma once
// A real telnet server with a real login on loopback: inetutils telnetd, started for every
// connection, behind the system's login with its PAM stack; or busybox telnetd behind busybox's
// own login. Either logs a test account in to its login shell; the account exists only in the
// server's own mount namespace, as ShellAccountServer's does. Call EnterPrivateNetwork() first.
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/settings_file.h"
#include "tests/remoteshell/ssh_test_support.h"
#include "tests/support/shared_stage.h"
#include "tests/support/snmp_agent.h"

namespace testing_support {

class TelnetLoginServer {
 public:
  static constexpr const char* kUser = "mirvaletelnet";
  static constexpr const char* kPassword = "Telnet-pass-1";

  enum class Kind { kInetutilsWithPam, kBusybox };

  // shell: the account's login shell; for busybox, the name of one of its applets ("ash").
  TelnetLoginServer(Kind kind, const std::string& shell)
      : programs_(SharedStage::Get().NewFolder("telnet")),
        account_(kUser, kPassword, kind == Kind::kBusybox ? programs_ + "/" + shell : shell),
        port_(ssh_testing::ListenerPort()) {
    std::vector<std::string> argv = account_.Launcher();
    if (kind == Kind::kBusybox) {
      // busybox runs the applet its program is named after.
      for (const std::string& applet : {std::string("login"), shell})
        ssh_testing::RunCommand("ln -s /bin/busybox " + programs_ + "/" + applet);
      argv.insert(argv.end(), {"/bin/busybox", "telnetd", "-F", "-b", "127.0.0.1", "-p", std::to_string(port_), "-l",
                               programs_ + "/login"});
    } else {
      // inetutils telnetd serves the connection it is given, as inetd starts it.
      argv.insert(argv.end(), {"/bin/busybox", "nc", "-ll", "-p", std::to_string(port_), "-e", "/usr/sbin/telnetd"});
    }
    server_ = std::make_unique<ChildProcess>(argv);
    ready_ = ssh_testing::WaitForTcpPort(port_);
  }

  bool ready() const { return ready_; }
  int port() const { return port_; }
  const std::string& Home() const { return account_.home().path(); }

  // Makes a shell pool log in to this account over telnet, with no privileged step.
  void Serve(mirvale::CPoolItem& pool) const {
    pool.m_bTelnet = 1;
    pool.m_bSsh = 0;
    pool.m_nShellPort = static_cast<uint32_t>(port_);
    pool.m_strShellUser = kUser;
    pool.m_strShellPassword = kPassword;
    pool.m_strPrivilegedCommand.clear();
  }

 private:
  std::string programs_;
  ssh_testing::TestAccount account_;
  int port_;
  std::unique_ptr<ChildProcess> server_;
  bool ready_ = false;
};

}  // namespace testing_support
