# The generated-tables check must fail, naming the table, on a tree whose
# colour table is not its generator's output, and on a generator that
# fails; a generator that cannot run ends with the skip status, naming the
# reason.  Run with -DPYTHON= -DSOURCE_DIR=; the edited tree is made in a
# folder of its own under the system's temporary folder and removed again,
# also when a check fails.
set(check ${SOURCE_DIR}/scripts/check_generated_tables.py)
set(tmp_root "$ENV{TMPDIR}")
if(tmp_root STREQUAL "")
  set(tmp_root /tmp)
endif()
set(WORK_DIR "")
while(WORK_DIR STREQUAL "" OR EXISTS ${WORK_DIR})
  string(RANDOM LENGTH 10 tag)
  set(WORK_DIR ${tmp_root}/velmo_stale_tables_${tag})
endwhile()

function(fail text)
  file(REMOVE_RECURSE ${WORK_DIR})
  message(FATAL_ERROR "${text}")
endfunction()

function(expect_failure what pattern)
  execute_process(COMMAND ${PYTHON} ${check} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    fail("${what}: the check passed:\n${out}${err}")
  endif()
  if(NOT out MATCHES "${pattern}")
    fail("${what}: no line matching '${pattern}' in:\n${out}${err}")
  endif()
endfunction()

# One colour changed by a hand edit.
file(READ ${SOURCE_DIR}/app/tables/colortables.hpp table)
string(REPLACE "{\" Ala\", \"A\", \"Alanine\", QColor(\"#ff0000\")}" "{\" Ala\", \"A\", \"Alanine\", QColor(\"#fe0000\")}"
       edited "${table}")
if(edited STREQUAL table)
  fail("no colour to change in app/tables/colortables.hpp")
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
# No shared data: the bond windows are skipped, not passed, and a table
# that can be made still passes with the skip status asked for.
execute_process(COMMAND ${PYTHON} ${check} --only "bond windows" --shared ${WORK_DIR}/no_shared_data
                        --skipped-status 77
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 77 OR NOT out MATCHES "skipped  bond windows: .*covalent_radii_cordero2008.csv is not here")
  fail("a skipped generator: status ${rc}, not the skip status 77:\n${out}${err}")
endif()
execute_process(COMMAND ${PYTHON} ${check} --only "display colours" --skipped-status 77
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("a table that can be made: status ${rc}:\n${out}${err}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
