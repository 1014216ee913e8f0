#!/usr/bin/env bash
# Prints the path of Wine's program (Debian's wine64 keeps it in /usr/lib/wine, off the
# PATH); prints nothing and exits with 1 when Wine is not installed.
PATH="$PATH:/usr/lib/wine" command -v wine64 || PATH="$PATH:/usr/lib/wine" command -v wine
