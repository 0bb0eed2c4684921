#!/bin/sh
# docs/make_pictures.sh: renders the pictures of the program's screens in
# docs/ (menu, the three game screens while their animations run, the hall
# of fame, the goodbye screen) from the simulator's screens.
#
# usage: docs/make_pictures.sh [PATH_TO_KVIRBEL_SIM]   (default: build/kvirbel-sim)
# Every run is in a scratch directory, so no hall-of-fame file is left behind.
set -eu

docs=$(cd "$(dirname "$0")" && pwd)

# render.py needs Pillow and the DejaVu font; say so before anything runs.
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
if ! /usr/bin/python3 -c 'import PIL.Image, PIL.ImageDraw, PIL.ImageFont' 2>/dev/null; then
    echo "make_pictures.sh: needs Python's imaging library (Debian's python3-pil);" \
        "install it with: apt-get install python3-pil fonts-dejavu-core" >&2
    exit 1
fi
if [ ! -f "$font" ]; then
    echo "make_pictures.sh: needs the font $font;" \
        "install it with: apt-get install fonts-dejavu-core" >&2
    exit 1
fi
sim=${1:-"$docs/../build/kvirbel-sim"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# picture NAME TIME TICK KEYS: the screen at TICK of a run with calendar time
# TIME (the seed is TIME % 37) and the key script KEYS, as docs/NAME.png.
picture() {
    mkdir "$work/$1"
    printf '%b' "$4" > "$work/$1/keys"
    "$sim" --time "$2" --ticks "$3" --screen-at "$3" --attrs --keys "$work/$1/keys" \
        --dir "$work/$1" | /usr/bin/python3 "$docs/render.py" "$work/$1/shot" > /dev/null
    mv "$work/$1/shot-$3.png" "$docs/$1.png"
    echo "$docs/$1.png"
}

# Ten one-cell Crazle bricks side by side fill a row for one point; the
# player quits and enters a name.
one_point='3 3 1 s\n6 space\n'
i=0
while [ $i -lt 10 ]; do
    moves="left left left left left left left left left"
    j=0
    while [ $j -lt $i ]; do moves="$moves right"; j=$((j + 1)); done
    one_point="$one_point$((20 + 30 * i)) $moves down\n"
    i=$((i + 1))
done
one_point="${one_point}330 q\n335 y\n340 A d a\n350 enter\n"

picture menu 0 40 ''
picture sumble 0 52 '3 1\n6 space\n'            # the fire mirrored under the cauldron
picture stackle 1 43 '3 2\n6 space\n'           # the left rabbit in mid-hop
picture crazle 1 100 '3 3 4 s\n6 space\n'       # the spray scene, status panel hidden
picture crazle-wide 0 60 '3 3 4 d\n6 space\n'   # the bee flying over the flowers
picture hall-of-fame 0 356 "$one_point"
picture goodbye 0 40 '3 Q\n'
