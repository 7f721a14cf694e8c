# Runs TEST_PROGRAM (its listing of tests, then every test) and fails when
# the output (standard output and standard error) holds any of the SECRETS,
# or when the program fails.
execute_process(COMMAND ${TEST_PROGRAM} --gtest_list_tests OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors)
execute_process(COMMAND ${TEST_PROGRAM} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
foreach(secret IN LISTS SECRETS)
  string(FIND "${listing}${listing_errors}${output}${errors}" "${secret}" found)
  if(NOT found EQUAL -1)
    # The output is not shown: the point is that nobody may see it.
    message(FATAL_ERROR "the output of ${TEST_PROGRAM} holds a test password")
  endif()
endforeach()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_PROGRAM} failed (${result}):\n${output}${errors}")
endif()
message(STATUS "no test password in the output of ${TEST_PROGRAM}")
