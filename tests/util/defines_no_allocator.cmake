# cmake -DNM=nm -P defines_no_allocator.cmake EXECUTABLE...: fails when an
# executable defines a function of the C allocator (in its symbol table or
# among the symbols it exports), which would take malloc over for the whole
# process.
set(allocator malloc free calloc realloc reallocarray memalign aligned_alloc posix_memalign valloc pvalloc
    malloc_usable_size cfree)
list(JOIN allocator "|" names)
set(found)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 4 ${last})
  set(exe "${CMAKE_ARGV${i}}")
  foreach(table "" "-D")
    execute_process(COMMAND "${NM}" --defined-only ${table} "${exe}" RESULT_VARIABLE failed OUTPUT_VARIABLE symbols
                    ERROR_VARIABLE errors)
    # A stripped executable has no symbol table, only the exported one.
    if(failed AND NOT (table STREQUAL "" AND errors MATCHES "no symbols"))
      message(FATAL_ERROR "${NM} ${table} ${exe} failed: ${errors}")
    endif()
    string(REGEX MATCHALL "[0-9a-f]+ [TWi] (${names})(@[^\n]*)?\n" defined "${symbols}")
    foreach(line IN LISTS defined)
      string(STRIP "${line}" line)
      list(APPEND found "${exe}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n  " lines)
  message(FATAL_ERROR "The C allocator defined:\n  ${lines}")
endif()
list(LENGTH allocator count)
message(STATUS "None of the ${count} allocator functions is defined")
