# Real command lines (FRR, BIRD, zsh, fish, elvish, bash, dash, busybox and inetutils telnetd) through the real
# MirvaleSrv, each test in a network namespace of its own.
mirvale_add_test(service_shell_real_devices_tests LABEL e2e TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_real_devices_service_test.cpp ${CMAKE_SOURCE_DIR}/tests/support/snmp_agent.cpp
  LIBS remoteshell_net_test_support mirvale_remoteshell_ssh_internals mirvale_service mirvale_platform)
add_dependencies(service_shell_real_devices_tests MirvaleSrv)
