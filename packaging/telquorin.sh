#!/bin/sh
# Starts Telquorin through a link in the user's own data folder. The program reads its settings
# from beside the path it was started by (that path with ".INI"), and writes them back there at
# exit, so every user gets a settings file of their own that they can edit and the program can
# write without root: ~/.local/share/telquorin/telquorin.INI.
set -e
here=$(dirname "$(readlink -f "$0")")
target=$(readlink -f "$here/../lib/telquorin/telquorin")
dir="${XDG_DATA_HOME:-$HOME/.local/share}/telquorin"
link="$dir/telquorin"
mkdir -p "$dir"
if [ -L "$link" ]; then
  # A link from an earlier installation elsewhere is pointed here; the user's settings stay.
  [ "$(readlink "$link")" = "$target" ] || ln -sfn "$target" "$link"
elif [ ! -e "$link" ]; then
  ln -s "$target" "$link"
fi
exec "$link" "$@"
