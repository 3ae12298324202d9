# A large section under a memory limit: 1,000 stations of five layers, each
# with depths of its own, drawn as PNG with its XYZ grid in an address space
# of 100, 150 and 200 MB. Each run either writes both files (as it must at
# 200 MB) or says it is out of memory, exits 1 and writes nothing; none is
# killed by a signal. (Left out of the sanitizer build, whose shadow memory
# needs a large address space.)
if(NOT VESCONTOUR_SANITIZE)
  add_test(NAME memory.large_section COMMAND sh -c "
    vc=$<TARGET_FILE:vescontour>
    d=$(mktemp -d) && trap 'rm -rf \"$d\"' EXIT && cd \"$d\" || exit 1
    awk 'BEGIN { print \"file,position\" > \"line.csv\"
      for (s = 0; s < 1000; s++) {
        f = sprintf(\"S%04d.LYR\", s); printf \"%s,%d\\r\\n\", f, 10 * s >> \"line.csv\"
        printf \"S\\r\\nM\\r\\n5\\r\\n\" > f; depth = 1 + (s % 7) / 10
        for (i = 0; i < 5; i++) {
          printf \"%g,%g\\r\\n\", depth, (i + s) % 2 ? 20 + s % 13 : 300 + s % 17 >> f; depth *= 3
        }
        close(f) } }' || exit 1
    for limit in 100000 150000 200000; do
      ( ulimit -v $limit && exec \"$vc\" section --line line.csv -o s.png --xyz s.xyz ) 2>err
      status=$?
      if [ $status -eq 0 ]; then
        [ -s s.png ] && [ -s s.xyz ] || { echo \"$limit: exit 0 without both files\"; exit 1; }
      elif [ $status -eq 1 ]; then
        grep -q 'out of memory' err || { echo \"$limit:\"; cat err; exit 1; }
        [ ! -e s.png ] && [ ! -e s.xyz ] || { echo \"$limit: a file written\"; exit 1; }
        [ $limit -lt 200000 ] || { echo \"$limit: out of memory\"; exit 1; }
      else
        echo \"$limit: exit status $status\"; cat err; exit 1
      fi
      rm -f s.png s.xyz
    done")
  set_tests_properties(memory.large_section PROPERTIES TIMEOUT 120)
endif()
