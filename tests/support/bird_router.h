#pragma once
// BIRD as a router on the test's own network namespace: static routes enough to fill pages of a
// 24-line terminal, its control socket in a folder of the test's own, and birdc as a login shell.
// Call EnterPrivateNetwork() first.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tests/support/command_output.h"
#include "tests/support/shared_stage.h"
#include "tests/support/snmp_agent.h"
#include "tests/support/wait_for.h"

namespace testing_support {

class BirdRouter {
 public:
  explicit BirdRouter(int routes = 402) : folder_(SharedStage::Get().NewFolder("bird")) {
    std::ofstream config(folder_ + "/bird.conf");
    config
        << "log stderr { error, fatal };\nrouter id 10.0.0.1;\nprotocol device {}\nprotocol static static4 {\n ipv4;\n";
    for (int i = 0; i < routes; ++i) config << " route " << Network(i) << " blackhole;\n";
    config << "}\n";
    config.close();
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/sbin/bird", "-f", "-c", folder_ + "/bird.conf", "-s", Socket()});
    // Ready once it lists its last route; then any account may talk to it.
    ready_ = WaitFor([&] { return Listing("show route").find(Network(routes - 1)) != std::string::npos; },
                     std::chrono::seconds(30), std::chrono::milliseconds(100)) &&
             chmod(Socket().c_str(), 0666) == 0;
  }

  bool ready() const { return ready_; }

  // What birdc itself prints for the command, without its greeting line.
  std::string Listing(const std::string& command) const {
    std::string text = CommandOutput("timeout 20 /usr/sbin/birdc -s " + Socket() + " " + command);
    return text.substr(text.find('\n') + 1) + "\n";
  }

  // A login shell that is birdc against this router.
  std::string Shell() const {
    const std::string path = folder_ + "/birdc.sh";
    std::ofstream(path) << "#!/bin/sh\nexec /usr/sbin/birdc -s " << Socket() << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }

 private:
  static std::string Network(int i) {
    return "10." + std::to_string(50 + i / 256) + "." + std::to_string(i % 256) + ".0/24";
  }
  std::string Socket() const { return folder_ + "/bird.ctl"; }

  std::string folder_;
  std::unique_ptr<ChildProcess> daemon_;
  bool ready_ = false;
};

}  // namespace testing_support
