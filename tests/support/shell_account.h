#pragma once
// A real command line over SSH-2: OpenSSH sshd on loopback logs a test account in by password to
// its own login shell (zsh, fish, bash, dash, busybox ash, vtysh, ...), run as the shell runs for
// any user, with its start-up files and prompt. The account exists only in sshd's own mount
// namespace; its home holds what the test puts there. Link the test with
// remoteshell_net_test_support and mirvale_remoteshell_ssh_internals.
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "common/settings_file.h"
#include "tests/remoteshell/ssh_test_support.h"

namespace testing_support {

class ShellAccountServer {
 public:
  static constexpr const char* kUser = "mirvaleshell";
  static constexpr const char* kPassword = "Shell-pass-1";

  // groups: those of the machine the account is also a member of.
  explicit ShellAccountServer(const std::string& shell, const std::vector<std::string>& groups = {})
      : account_(kUser, kPassword, shell, groups) {
    sshd_ = std::make_unique<ssh_testing::Sshd>(
        std::vector<std::string>{"PasswordAuthentication yes", "KbdInteractiveAuthentication no", "MaxAuthTries 2"},
        true, &account_);
  }

  bool ready() const { return sshd_->ready(); }
  std::string Log() const { return sshd_->Log(); }
  const std::string& Home() const { return account_.home().path(); }

  // Puts a file into the account's home, readable by the account, in folders ("a/b/file") the
  // account may write to as well.
  void WriteHomeFile(const std::string& name, const std::string& text) const {
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
      const std::string folder = Home() + "/" + name.substr(0, slash);
      mkdir(folder.c_str(), 0777);
      chmod(folder.c_str(), 0777);
    }
    std::ofstream(Home() + "/" + name, std::ios::binary) << text;
  }

  // Makes a shell pool log in to this account over SSH-2. sshd forks and executes itself anew
  // for every connection: on a loaded machine its greeting alone may keep the device silent for
  // over a second, so the time-out is three seconds.
  void Serve(mirvale::CPoolItem& pool) const {
    pool.m_bTelnet = 0;
    pool.m_bSsh = 1;
    pool.m_nTimeout = 3;
    pool.m_nShellPort = static_cast<uint32_t>(sshd_->port());
    pool.m_strShellUser = kUser;
    pool.m_strShellPassword = kPassword;
    pool.m_strPrivilegedCommand.clear();
  }

 private:
  ssh_testing::TestAccount account_;
  std::unique_ptr<ssh_testing::Sshd> sshd_;
};

}  // namespace testing_support
