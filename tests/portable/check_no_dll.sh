#!/usr/bin/env bash
# Windows programs that run from any folder: they import no DLL but the
# system's own (no C++ runtime, no threads library beside them).
#   check_no_dll.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
status=0
for exe; do
    while read -r dll; do
        case ${dll^^} in
        KERNEL32.DLL | MSVCRT.DLL | USER32.DLL | WS2_32.DLL | IPHLPAPI.DLL | SHELL32.DLL | \
            ADVAPI32.DLL | API-MS-WIN-*) ;;
        *) echo "$(basename "$exe") needs $dll"; status=1 ;;
        esac
    done < <("$objdump" -p "$exe" | sed -n 's/.*DLL Name: //p' | tr -d '\r')
done
[ $status -eq 0 ] && echo "only system DLLs: $*"
exit $status
