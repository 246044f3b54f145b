# The generated-tables check must fail, naming the table, on a tree whose
# colour table is not its generator's output, and on a generator that
# fails.  Run with -DPYTHON= -DSOURCE_DIR= -DWORK_DIR=.
set(check ${SOURCE_DIR}/scripts/check_generated_tables.py)

function(expect_failure what pattern)
  execute_process(COMMAND ${PYTHON} ${check} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${what}: the check passed:\n${out}${err}")
  endif()
  if(NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: no line matching '${pattern}' in:\n${out}${err}")
  endif()
endfunction()

# One colour changed by a hand edit.
file(REMOVE_RECURSE ${WORK_DIR})
file(READ ${SOURCE_DIR}/app/tables/colortables.hpp table)
string(REPLACE "{\" Ala\", \"A\", \"Alanine\", QColor(\"#ff0000\")}" "{\" Ala\", \"A\", \"Alanine\", QColor(\"#fe0000\")}"
       edited "${table}")
if(edited STREQUAL table)
  message(FATAL_ERROR "no colour to change in app/tables/colortables.hpp")
endif()
file(WRITE ${WORK_DIR}/app/tables/colortables.hpp "${edited}")
expect_failure("an edited table" "DIFFERS  display colours: app/tables/colortables.hpp differs"
               --committed ${WORK_DIR} --only "display colours")
# The committed file missing altogether.
file(REMOVE ${WORK_DIR}/app/tables/colortables.hpp)
expect_failure("a missing table" "DIFFERS  display colours: .*colortables.hpp cannot be read"
               --committed ${WORK_DIR} --only "display colours")
# A program in place of the crystal test that writes no keys.
expect_failure("a failing generator" "DIFFERS  site-symbol keys: its generator failed"
               --crystal-test ${CMAKE_COMMAND} --only "site-symbol keys")
file(REMOVE_RECURSE ${WORK_DIR})
