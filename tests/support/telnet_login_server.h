#pragma once
// A real telnet server with a real login on loopback: inetutils telnetd, started for every
// connection, behind the system's login with its PAM stack; or busybox telnetd behind busybox's
// own login. Either logs a test account in to its login shell; the account exists only in the
// server's own mount namespace, as ShellAccountServer's does. Call EnterPrivateNetwork() first.
#include <fstream>
#include <iterator>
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

  // inetutils telnetd with PAM: the machine's name as login shows it ("compass login:"), in a UTS
  // namespace of the server's own, and the locale the login speaks ("es_ES": "Contraseña:"),
  // made for it alone. Every user name PAM is asked to authenticate goes to UserNames().
  struct Setting {
    std::string hostName;
    std::string locale;
  };

  // shell: the account's login shell; for busybox, the name of one of its applets ("ash").
  TelnetLoginServer(Kind kind, const std::string& shell, const Setting& setting = {})
      : programs_(SharedStage::Get().NewFolder("telnet")),
        account_(kUser, kPassword, kind == Kind::kBusybox ? programs_ + "/" + shell : shell),
        port_(ssh_testing::ListenerPort()) {
    std::vector<std::string> argv;
    if (!setting.hostName.empty()) argv = {"/usr/bin/unshare", "-u"};
    for (const std::string& part : account_.Launcher()) argv.push_back(part);
    if (kind == Kind::kInetutilsWithPam) {
      // Run where the account's /etc is laid over the machine's, so the PAM stack changed here is
      // the server's alone.
      std::ofstream(programs_ + "/record.sh") << "echo \"$PAM_USER\" >> " << UserNamesPath() << "\n";
      std::string setup = "sed -i '1i auth optional pam_exec.so /bin/sh " + programs_ + "/record.sh' /etc/pam.d/login";
      if (!setting.hostName.empty()) setup += " && hostname " + setting.hostName;
      std::string login = "/usr/sbin/telnetd";
      if (!setting.locale.empty()) {
        ssh_testing::RunCommand("localedef -i " + setting.locale + " -f UTF-8 " + programs_ + "/" + setting.locale +
                                ".UTF-8 2>/dev/null");
        std::ofstream(programs_ + "/login.sh") << "exec env LOCPATH=" << programs_ << " LANG=" << setting.locale
                                                << ".UTF-8 /bin/login -p\n";
        login += " -E '/bin/sh " + programs_ + "/login.sh'";
      }
      argv.insert(argv.end(), {"/bin/sh", "-c", setup + " && exec \"$0\" \"$@\"", "/bin/busybox", "nc", "-ll", "-p",
                               std::to_string(port_), "-e", "/bin/sh", "-c", "exec " + login});
    }
    if (kind == Kind::kBusybox) {
      // busybox runs the applet its program is named after.
      for (const std::string& applet : {std::string("login"), shell})
        ssh_testing::RunCommand("ln -s /bin/busybox " + programs_ + "/" + applet);
      argv.insert(argv.end(), {"/bin/busybox", "telnetd", "-F", "-b", "127.0.0.1", "-p", std::to_string(port_), "-l",
                               programs_ + "/login"});
    }
    server_ = std::make_unique<ChildProcess>(argv);
    ready_ = ssh_testing::WaitForTcpPort(port_);
  }

  bool ready() const { return ready_; }
  int port() const { return port_; }
  const std::string& Home() const { return account_.home().path(); }
  // inetutils: the user names PAM was given to authenticate, a line each.
  std::string UserNames() const {
    std::ifstream in(UserNamesPath());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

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
  std::string UserNamesPath() const { return programs_ + "/user-names"; }

  std::string programs_;
  ssh_testing::TestAccount account_;
  int port_;
  std::unique_ptr<ChildProcess> server_;
  bool ready_ = false;
};

}  // namespace testing_support
