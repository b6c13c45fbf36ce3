# Sourced by the tests that compare a panel with the program's screen
# (bundle_test.sh, tests/boot/boot_test.sh):
#   reference_panel W H PW PH DEPTH <screen.raw
# gives the panel that the handheld layer makes of a program's screen.

# The panel that a w x h, 16-bit screen (raw RGB565 on standard input) gives
# on a pw x ph panel of the depth, as od prints it: one 16-bit value per
# pixel, or the bytes blue, green, red of a 24-bit pixel. The screen lies
# whole and centred, its own size when it fits, else shrunk keeping its
# proportions; each panel pixel shows the screen pixel at its centre, the
# colour widened as SDL_GetRGB does; black around it.
reference_panel() {  # w h pw ph depth
  od -An -v -tu2 -w2 | awk -v sw="$1" -v sh="$2" -v pw="$3" -v ph="$4" -v depth="$5" '
    { v[NR - 1] = $1 }
    END {
      aw = sw; ah = sh
      if (sw > pw || sh > ph) {
        if (sw * ph >= sh * pw) { aw = pw; ah = int(sh * pw / sw) } else { ah = ph; aw = int(sw * ph / sh) }
      }
      ax = int((pw - aw) / 2); ay = int((ph - ah) / 2)
      for (y = 0; y < ph; y++) for (x = 0; x < pw; x++) {
        p = 0
        if (x >= ax && x < ax + aw && y >= ay && y < ay + ah)
          p = v[int((2 * (y - ay) + 1) * sh / (2 * ah)) * sw + int((2 * (x - ax) + 1) * sw / (2 * aw))]
        if (depth == 16) { print p; continue }
        r = int(p / 2048); g = int(p / 32) % 64; b = p % 32
        print b * 8 + int(b / 4), g * 4 + int(g / 16), r * 8 + int(r / 4)
      }
    }'
}

# Whether PANEL (raw, the panel's format) is what the layer makes of SCREEN
# (raw RGB565, W x H) on a PW x PH panel of DEPTH bits.
same_panel() {  # w h pw ph depth screen panel
  local words=(-tu2 -w2)
  [ "$5" = 16 ] || words=(-tu1 -w3)
  diff -q <(reference_panel "$1" "$2" "$3" "$4" "$5" <"$6") <(od -An -v "${words[@]}" "$7" | awk '{ $1 = $1; print }')
}
