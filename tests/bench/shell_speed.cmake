# The service's shell collection beside a Python telnet client and OpenSSH's client on the same
# fake devices (needs root: private network namespace).
mirvale_add_benchmark(shell_speed_bench
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shell_speed_bench.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/snmp_agent.cpp
  LIBS remoteshell_net_test_support mirvale_remoteshell_ssh_internals mirvale_service mirvale_platform)
target_compile_definitions(shell_speed_bench PRIVATE MIRVALE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
