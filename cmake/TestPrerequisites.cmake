# Programs and libraries the tests need besides the build's own. Tests whose
# prerequisite is missing are left out with a warning; under CI=true
# configuring fails instead, since a green CI run has to mean that every
# test ran. scripts/debian-packages.txt lists the packages that bring them.

# Appends to the list <missing_var> each of the programs not found.
function(quarrow_find_test_programs missing_var)
  set(missing ${${missing_var}})
  foreach(program IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "QUARROW_PROGRAM_${program}" var)
    find_program(${var} ${program})
    if(NOT ${var})
      list(APPEND missing ${program})
    endif()
  endforeach()
  set(${missing_var} ${missing} PARENT_SCOPE)
endfunction()

# Sets <ready_var> to TRUE when the list <missing_var> is empty; otherwise
# says which <tests> are left out and why (a fatal error under CI=true).
function(quarrow_tests_need ready_var tests missing_var)
  if(NOT ${missing_var})
    set(${ready_var} TRUE PARENT_SCOPE)
    return()
  endif()
  list(JOIN ${missing_var} ", " missing)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${tests} cannot run: missing ${missing}. CI=true allows no skipped test; "
                        "scripts/install-deps.sh installs scripts/debian-packages.txt.")
  endif()
  message(WARNING "${tests} left out: missing ${missing} (see scripts/debian-packages.txt)")
  set(${ready_var} FALSE PARENT_SCOPE)
endfunction()

# The catalogue tests (tests/po) run the gettext tools that
# scripts/update-po.sh uses (Debian package gettext).
set(QUARROW_GETTEXT_PROGRAMS xgettext msgcat msgmerge msgattrib msgfmt)
