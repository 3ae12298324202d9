# The plot of the largest legal file, 32,767 layers alternating between 10
# and 1000 ohm-m, as PNG in an address space of 300 MB: the label index holds
# the profile's segments, not a square for every point of its length, so the
# picture fits (it took about 1 GB when it did). (Left out of the sanitizer
# build, whose shadow memory needs a large address space.)
if(NOT VESCONTOUR_SANITIZE)
  add_test(NAME memory.large_plot COMMAND sh -c "
    vc=$<TARGET_FILE:vescontour>
    d=$(mktemp -d) && trap 'rm -rf \"$d\"' EXIT && cd \"$d\" || exit 1
    awk 'BEGIN { printf \"ALTERNATING\\r\\nM\\r\\n32767\\r\\n\"
      for (i = 0; i < 32767; i++) printf \"%d,%d\\r\\n\", i + 1, i % 2 ? 1000 : 10 }' >a.lyr ||
      exit 1
    ( ulimit -v 300000 && exec \"$vc\" plot a.lyr -o p.png ) 2>err
    status=$?
    [ $status -eq 0 ] || { echo \"exit status $status\"; cat err; exit 1; }
    [ -s p.png ] || { echo 'no picture'; exit 1; }")
  set_tests_properties(memory.large_plot PROPERTIES TIMEOUT 120)
endif()
