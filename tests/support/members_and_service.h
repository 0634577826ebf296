#pragma once
// Two members of the operators' group and a service registered so that its messages go to the
// event log: the set-up of the tests that watch what one member's requests do to another's.
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/operators_group.h"
#include "tests/support/service_process.h"

namespace testing_support {

class MembersAndService : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "makes accounts";
    ASSERT_TRUE(members.Made());
    members.Prepare(service);
    ASSERT_TRUE(service.Register());
  }
  OperatorsGroup members{2};
  ServiceProcess service;
};

}  // namespace testing_support
