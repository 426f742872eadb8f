#!/usr/bin/env bash
# Samples the resident memory of every SVG decoder that the command given
# started (at any depth; other programs' decoders are not counted), summed,
# until the command ends; prints the peak and how many ran at once at most.
#   scripts/svg-decoders-rss.sh COMMAND [ARGS...]
set -uo pipefail
"$@" &
pid=$!
# Whether process $1 descends from the command.
ours() {
  local p=$1 parent
  while ((p > 1)); do
    ((p == pid)) && return 0
    parent=$(awk '/^PPid:/ {print $2}' "/proc/$p/status" 2>/dev/null) || return 1
    p=${parent:-0}
  done
  return 1
}
peak=0 most=0
while kill -0 "$pid" 2>/dev/null; do
  sum=0 count=0
  for status in /proc/[0-9]*/status; do
    read -r name 2>/dev/null < "$status" || continue
    [ "$name" = "Name:	tavolune-svg-de" ] || continue
    p=${status#/proc/}
    ours "${p%/status}" || continue
    kb=$(awk '/^VmRSS:/ {print $2}' "$status" 2>/dev/null)
    sum=$((sum + ${kb:-0})) count=$((count + 1))
  done
  ((sum > peak)) && peak=$sum
  ((count > most)) && most=$count
  sleep 0.02
done
wait "$pid"
echo "decoders: at most $most at once, peak $((peak / 1024)) MiB resident together"
