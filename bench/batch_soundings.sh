#!/usr/bin/env bash
# The soundings of the batch benchmarks, made anew with a fixed seed.
#
#   batch_soundings.sh DIR FILES
set -euo pipefail
dir=$1
files=$2

# Soundings as a field crew writes them: a station title (quoted when it holds
# a comma), the unit, 3 to 7 layers with depths growing downwards and
# resistivities from 2 to 5000 ohm-m, comma or blanks between, CR LF line ends.
awk -v n="$files" -v dir="$dir" 'BEGIN {
    srand(12);
    for (f = 1; f <= n; ++f) {
        name = sprintf("%s/L%03dS%02d.LYR", dir, int((f - 1) / 40) + 1, (f - 1) % 40 + 1);
        line = int((f - 1) / 40) + 1; station = (f - 1) % 40 + 1;
        if (f % 3 == 0) {
            printf "\"LINE %d, STATION %d (X = %d M)\"\r\n", line, station, station * 50 > name;
        } else {
            printf "LINE %d STATION %d (X = %d M)\r\n", line, station, station * 50 > name;
        }
        printf "M\r\n" > name;
        layers = 3 + int(rand() * 5);
        printf "%d\r\n", layers > name;
        depth = 0.5 + rand() * 2;
        prev = 0;
        for (i = 1; i <= layers; ++i) {
            # neighbouring layers differ (a crew would merge equal ones)
            do res = int(exp(log(2) + rand() * (log(5000) - log(2))) + 0.5);
            while (prev && res < prev * 1.5 && prev < res * 1.5);
            prev = res;
            sep = (rand() < 0.5) ? "," : "   ";
            printf "%.1f%s%d\r\n", depth, sep, res > name;
            depth = depth * (2 + rand() * 3);
        }
        close(name);
    }
}'

