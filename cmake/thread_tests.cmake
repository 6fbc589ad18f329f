# Under ThreadSanitizer: one program with the tests of the parts where threads meet (the HTTP
# listener, the gateway listener, the work thread and its event queue, the inbound gate, the
# sign-in window and the session gate), built from their own sources and the platform
# libraries below them, so that the tree stays small enough for CI. The parts of the app and
# the console compiled in here are the ones that need nothing of the layers between.
set(VEXRA_THREAD_TEST_SOURCES
  ${CMAKE_SOURCE_DIR}/src/app/event_queue.cpp
  ${CMAKE_SOURCE_DIR}/src/app/work_thread.cpp
  ${CMAKE_SOURCE_DIR}/src/app/inbound_gate.cpp
  ${CMAKE_SOURCE_DIR}/src/app/web_sign_in.cpp
  ${CMAKE_SOURCE_DIR}/src/console/sessions.cpp
  ${CMAKE_SOURCE_DIR}/src/app/work_thread_test.cpp
  ${CMAKE_SOURCE_DIR}/src/app/inbound_gate_test.cpp
  ${CMAKE_SOURCE_DIR}/src/app/web_sign_in_test.cpp
  ${CMAKE_SOURCE_DIR}/src/console/sessions_test.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/web/http_server_test.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/gateway/listener_test.cpp)
add_executable(vexra_thread_tests ${VEXRA_THREAD_TEST_SOURCES})
target_include_directories(vexra_thread_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(vexra_thread_tests PRIVATE vexra_platform_web vexra_platform_gateway
  GTest::gtest GTest::gtest_main Threads::Threads)
gtest_discover_tests(vexra_thread_tests DISCOVERY_TIMEOUT 120
  PROPERTIES TIMEOUT 300 ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
