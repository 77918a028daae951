#!/usr/bin/env bash
# Prints the number of an X display that no server holds, from a start number.
# Usage: free-display.sh [START]
n="${1:-90}"
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
echo "$n"
