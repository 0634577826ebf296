# The real service's event lines for a prune that another member's hand-over caused (makes a
# group and accounts).
mirvale_add_test(prune_log_e2e_tests LABEL e2e SERIAL
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/prune_log_service_test.cpp
  LIBS mirvale_common mirvale_platform)
add_dependencies(prune_log_e2e_tests MirvaleSrv)
