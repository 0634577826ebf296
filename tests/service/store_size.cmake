# The real MirvaleSrv scanning beside a large store: scan time and memory per stored line.
mirvale_add_benchmark(service_store_size_service_bench
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/store_size_service_bench.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/snmp_agent.cpp
  LIBS remoteshell_net_test_support mirvale_remoteshell_ssh_internals mirvale_service mirvale_platform)
target_compile_definitions(service_store_size_service_bench PRIVATE
  MIRVALE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" MIRVALE_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(service_store_size_service_bench MirvaleSrv)
