#!/bin/bash
# take.sh BUILD OUT: screenshots of the manual and the product list as a
# real terminal shows them: each program in tmux at 80 x 25 (TERM
# xterm-256color with direct colour, so the PC's own colours, UTF-8), its screen read with capture-pane -e and drawn as
# SVG by ansi_to_svg.py, into OUT/manual.svg and OUT/products.svg.
#   bash tools/screenshot/take.sh build docs
set -eu
build=$(cd "${1:?usage: take.sh BUILD OUT}" && pwd)
out=${2:?usage: take.sh BUILD OUT}
here=$(cd "$(dirname "$0")" && pwd)
socket=screenshot-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true' EXIT
shot() {  # shot PROGRAM NAME KEYS...
  local program=$1 name=$2
  shift 2
  tmux -L "$socket" -f /dev/null new-session -d -s "$name" -x 80 -y 25 \
    "cd /tmp && env TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8 $build/$program; sleep 60"
  tmux -L "$socket" set -g status off
  for _ in $(seq 100); do
    tmux -L "$socket" capture-pane -p -t "$name" | grep -q 'Zle:0001' && break
    sleep 0.05
  done
  [ $# -gt 0 ] && tmux -L "$socket" send-keys -t "$name" "$@"
  sleep 0.5
  tmux -L "$socket" capture-pane -p -e -t "$name" | python3 "$here/ansi_to_svg.py" 80 >"$out/$name.svg"
  tmux -L "$socket" send-keys -t "$name" Escape
}
shot manual manual
shot products products
echo "wrote $out/manual.svg and $out/products.svg"
