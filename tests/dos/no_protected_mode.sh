#!/bin/sh
# Fails when the DOS player's code holds an instruction that real mode under a memory
# manager (a virtual-8086 task) refuses: a descriptor table load, a task or machine status
# word load, or any access to a control or debug register. Usage: no_protected_mode.sh ELF
set -u
listing=$(objdump -d -m i8086 "$1") || exit 1
instructions=$(printf '%s\n' "$listing" | grep -cE '^ +[0-9a-f]+:')
if [ "$instructions" -lt 100 ]; then
    echo "no code found in $1 ($instructions instructions)" >&2
    exit 1
fi
found=$(printf '%s\n' "$listing" | grep -E '\s(lgdt|lidt|lldt|ltr|lmsw|clts)[wl]?\s|%[cd]r[0-9]')
if [ -n "$found" ]; then
    echo "$1: protected-mode instructions:" >&2
    printf '%s\n' "$found" >&2
    exit 1
fi
echo "$1: $instructions instructions, none of protected mode"
