# Tests that talk to the test download server on SERVER_HOST:5001. The port is
# fixed by the program, so they hold the resource lock port5001.

# add_server_test(NAME target [ARGS ...] [ENVIRONMENT ...]): runs the Windows
# executable target under Wine while the server listens.
function(add_server_test name target)
    cmake_parse_arguments(ARG "" "" "ARGS;ENVIRONMENT" ${ARGN})
    add_test(NAME ${name}
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/server/run_with_server.py --host ${SERVER_HOST}
                -- ${CMAKE_BINARY_DIR}/wine-run.sh $<TARGET_FILE:${target}> ${ARG_ARGS})
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK port5001)
    if(ARG_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
endfunction()

# add_server_gtest(name SOURCES ... LIBS ...): a GoogleTest executable that
# reaches the server through tests/server/test_server_client.h.
function(add_server_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main project_options json_header ws2_32)
    target_compile_definitions(${name} PRIVATE TEST_SERVER_HOST="${SERVER_HOST}")
    add_server_test(${name} ${name} ARGS --gtest_color=no)
endfunction()
