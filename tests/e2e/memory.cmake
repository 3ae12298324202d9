# Memory stays bounded on any input: in an address space of 32 MB an endless
# file fails with its number and the run goes on with the next file, and the
# largest model a count allows is reported whole. (Left out of the sanitizer
# build, whose shadow memory needs a large address space.)
if(NOT VESCONTOUR_SANITIZE)
  set(vc_r1 ${PROJECT_SOURCE_DIR}/examples/drive_c/RIVER/R1.LYR)
  add_test(NAME memory.endless_input COMMAND sh -c "
    vc=$<TARGET_FILE:vescontour>
    d=$(mktemp -d) && trap 'rm -rf \"$d\"' EXIT && cd \"$d\" || exit 1
    \"$vc\" report ${vc_r1} >want || exit 1
    ulimit -v 32768 || exit 1
    \"$vc\" report /dev/zero ${vc_r1} >out 2>err
    [ $? -eq 1 ] || { echo 'status of /dev/zero and R1 not 1'; exit 1; }
    [ \"$(cat err)\" = 'vescontour: /dev/zero: Out of string space (error 14)' ] || { cat err; exit 1; }
    cmp want out || { echo 'R1 after /dev/zero not reported'; exit 1; }
    head -c 1073741824 /dev/zero | tr '\\0' ' ' | \"$vc\" report /dev/stdin >out 2>err
    [ $? -eq 1 ] || { echo 'status of a gigabyte of blanks not 1'; exit 1; }
    [ \"$(cat err)\" = 'vescontour: /dev/stdin: Input past end of file (error 62)' ] || { cat err; exit 1; }
    [ ! -s out ] || { echo 'a report for the blanks'; exit 1; }
    { printf 'T\\r\\nM\\r\\n3\\r\\n1'; head -c 100000000 /dev/zero | tr '\\0' '5'; } |
      \"$vc\" report /dev/stdin >out 2>err
    [ \"$(cat err)\" = 'vescontour: /dev/stdin: Overflow (error 6)' ] || { cat err; exit 1; }
    awk 'BEGIN { printf \"T\\r\\nM\\r\\n32767\\r\\n\"
                 for (i = 1; i <= 32767; i++) printf \"%d,%s\\r\\n\", i, i % 2 ? \"0.5\" : \"10000\" }' |
      \"$vc\" report /dev/stdin >out || { echo 'the largest model not reported'; exit 1; }
    [ $(wc -l <out) -eq 786393 ] || { echo 'not every pick of the largest model'; wc -l out; exit 1; }")
  set_tests_properties(memory.endless_input PROPERTIES TIMEOUT 120)
endif()
