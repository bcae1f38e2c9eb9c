#!/usr/bin/env bash
# Makes the README's pictures: builds Kolvanix (or reuses build/), writes a player's home
# with a Steam library (the game, its expansions, Workshop and local mods) into a temporary
# folder, starts the real program over it under a virtual X server and saves PNG files into
# docs/. The home, the window's size and the clicks are fixed, so a rerun after a change of
# the program shows that change and nothing else.
#   scripts/screenshots.sh            build, then take the pictures
#   KOLVANIX_NO_BUILD=1 scripts/...   take them with the program already in build/bin
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build/bin/Kolvanix
out=$root/docs
width=1366
height=768
# Where the clicks land in the window (which fills the screen): the empty lower part of the
# active list and the "Strip mods" button. When the layout moves them, measure them again on
# docs/main-window.png.
active_list_free=(1100 650)
strip_button=(1293 267)

# ---- inside the virtual X server ----------------------------------------------------------
if [ "${1:-}" = --inside ]; then
  home=$2
  export HOME=$home XDG_CONFIG_HOME=$home/.config QTWEBENGINE_DISABLE_SANDBOX=1
  # Web requests fail at once, so nothing found online (a newer release, the game's current
  # version) changes the pictures.
  export http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9
  "$program" >"$home/kolvanix.out" 2>&1 &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

  # Waits up to $2 seconds for a shown window whose title matches $1; prints its id.
  wait_window() {
    local id
    for _ in $(seq 1 "$(($2 * 2))"); do
      id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)
      if [ -n "$id" ]; then
        echo "$id"
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.5
    done
    echo "no window \"$1\" appeared; program output:" >&2
    cat "$home/kolvanix.out" >&2
    return 1
  }
  shot() {
    import -window root -define png:exclude-chunks=date,time "$out/$1"
    echo "saved docs/$1"
  }
  # Clicks at a point of the main window (the window lies at 0,0 without a frame).
  click() { xdotool mousemove "$1" "$2" click "${3:-1}"; }

  wait_window '^Kolvanix Mod Manager' 90 >/dev/null
  sleep 6  # the lists fill and the background checks settle
  # Selects "Hearth and Kiln" by typing in the active list, for the preview pane.
  click "${active_list_free[@]}"
  xdotool type --delay 80 Hearth
  sleep 2
  xdotool mousemove 700 760
  sleep 1
  shot main-window.png

  # The "Strip mods" button opens the stripping dialog over the filled lists.
  click "${strip_button[@]}"
  dialog=$(wait_window 'Mods stripping dialog' 60) || {
    echo "did strip_button=(${strip_button[*]}) miss the \"Strip mods\" button?" >&2
    exit 1
  }
  sleep 4
  xdotool windowmove "$dialog" 203 84
  sleep 1
  # Unfolds the first mod's row to show what stripping would remove.
  click 225 200
  sleep 1
  xdotool mousemove 700 760
  shot strip-mods.png
  exit 0
fi

# ---- a player's home --------------------------------------------------------------------
write() {  # write FILE < text
  mkdir -p "$(dirname "$1")"
  cat >"$1"
}
# about FOLDER NAME AUTHOR PACKAGE_ID VERSIONS DESCRIPTION [EXTRA_XML]
about() {
  local versions="" v
  for v in $5; do versions+="<li>$v</li>"; done
  write "$1/About/About.xml" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<ModMetaData>
  <name>$2</name>
  <author>$3</author>
  ${4:+<packageId>$4</packageId>}
  <supportedVersions>$versions</supportedVersions>
  <description>$6</description>
  ${7:-}
</ModMetaData>
EOF
}
# preview FOLDER SEED: a drawn picture, the same for the same seed.
preview() {
  convert -size 640x360 -seed "$2" plasma:fractal -blur 0x2 \
    -define png:exclude-chunks=date,time "$1/About/Preview.png"
}
needs() {  # needs PACKAGE_ID NAME [WORKSHOP_ID]
  echo "<li><packageId>$1</packageId><displayName>$2</displayName>${3:+<steamWorkshopUrl>steam://url/CommunityFilePage/$3</steamWorkshopUrl>}</li>"
}
# What stripping finds in a mod as released by its author.
clutter() {
  mkdir -p "$1/Source" "$1/1.4/Defs" "$1/Languages/German (Deutsch)/Keyed"
  echo "class Mod {}" >"$1/Source/Mod.cs"
  echo "<Defs/>" >"$1/1.4/Defs/Old.xml"
  echo "<LanguageData/>" >"$1/Languages/German (Deutsch)/Keyed/Keys.xml"
  echo "Made with care." >"$1/README.md"
}

make_home() {
  local home=$1
  local steam=$home/.steam/steam
  local apps=$steam/steamapps
  local game=$apps/common/RimWorld
  local workshop=$apps/workshop/content/294100
  local config="$home/.config/unity3d/Ludeon Studios/RimWorld by Ludeon Studios/Config"

  write "$apps/libraryfolders.vdf" <<EOF
"libraryfolders"
{
	"0"
	{
		"path"		"$steam"
		"apps"
		{
			"294100"		"0"
		}
	}
}
EOF
  write "$apps/appmanifest_294100.acf" <<'EOF'
"AppState"
{
	"appid"		"294100"
	"name"		"RimWorld"
	"installdir"		"RimWorld"
}
EOF
  write "$apps/workshop/appworkshop_294100.acf" <<'EOF'
"AppWorkshop"
{
	"appid"		"294100"
}
EOF
  echo "1.5.4104 rev435" | write "$game/Version.txt"
  : | write "$game/RimWorldLinux"
  chmod +x "$game/RimWorldLinux"

  local data=$game/Data
  about "$data/Core" "Core" "Ludeon Studios" ludeon.rimworld "1.5" "The core of the game."
  about "$data/Royalty" "Royalty" "Ludeon Studios" ludeon.rimworld.royalty "1.5" "Nobles, psycasts and quests."
  about "$data/Ideology" "Ideology" "Ludeon Studios" ludeon.rimworld.ideology "1.5" "Beliefs, rituals and roles."
  about "$data/Biotech" "Biotech" "Ludeon Studios" ludeon.rimworld.biotech "1.5" "Genes, children and mechanitors."
  about "$data/Anomaly" "Anomaly" "Ludeon Studios" ludeon.rimworld.anomaly "1.5" "The dark things that came."

  # Workshop mods: folder = Workshop id. Fields: id|name|author|packageId|versions|extra
  local harmony hugs
  harmony=$(needs brrainz.harmony Harmony 2009463077)
  hugs=$(needs unlimitedhugs.hugslib HugsLib 818773962)
  local seed=1
  while IFS='|' read -r id name author package versions extra; do
    about "$workshop/$id" "$name" "$author" "$package" "$versions" \
      "$name adds to the colony what its name promises. Works with existing saves." "$extra"
    echo "$id" | write "$workshop/$id/About/PublishedFileId.txt"
    preview "$workshop/$id" "$seed"
    seed=$((seed + 1))
  done <<EOF
2009463077|Harmony|Andreas Pardeike|brrainz.harmony|1.4 1.5|
818773962|HugsLib|UnlimitedHugs|unlimitedhugs.hugslib|1.4 1.5|<modDependencies>$harmony</modDependencies>
3100000011|Stockpile Labels|Tinker Wren|tinkerwren.stockpilelabels|1.5|<modDependencies>$harmony</modDependencies>
3100000022|Quiet Night Shifts|Ossa Bell|ossabell.nightshifts|1.4 1.5|<modDependencies>$harmony</modDependencies>
3100000033|Colony Ledger|Marit Voss|maritvoss.colonyledger|1.5|<modDependencies>$hugs</modDependencies>
3100000044|Wider Doors|Tinker Wren|tinkerwren.widerdoors|1.5|<loadAfter><li>tinkerwren.stockpilelabels</li></loadAfter>
3100000055|Frontier Arms|Kestrel Forge|kestrel.frontierarms|1.5|<modDependencies>$harmony</modDependencies>
3100000066|Frontier Arms - Royalty Patch|Kestrel Forge|kestrel.frontierarms.royalty|1.5|<modDependencies>$(needs kestrel.frontierarms "Frontier Arms" 3100000055)</modDependencies><loadAfter><li>ludeon.rimworld.royalty</li></loadAfter>
3100000077|Hearth and Kiln|Ossa Bell|ossabell.hearthkiln|1.5|
3100000088|Gentle Raids|Pim Lorne|pimlorne.gentleraids|1.3 1.4|
3100000099|Seasonal Wardrobe|Marit Voss|maritvoss.wardrobe|1.5|<modDependencies>$(needs ossabell.tailoring "Tailoring Core" 3100000111)</modDependencies>
3100000100|Deep Pantry|Pim Lorne|pimlorne.deeppantry|1.4 1.5|<incompatibleWith><li>tinkerwren.stockpilelabels</li></incompatibleWith>
EOF
  clutter "$workshop/3100000055"
  clutter "$workshop/3100000077"
  clutter "$workshop/3100000088"

  local mods=$game/Mods
  about "$mods/MyTextureTweaks" "My Texture Tweaks" "me" me.texturetweaks "1.5" "Brighter floor textures, made at home."
  about "$mods/OldTraderShips" "Old Trader Ships" "Someone Long Ago" "" "1.0" "A mod from before package identifiers."
  clutter "$mods/OldTraderShips"

  write "$config/ModsConfig.xml" <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<ModsConfigData>
  <version>1.5.4104 rev435</version>
  <activeMods>
    <li>brrainz.harmony</li>
    <li>ludeon.rimworld</li>
    <li>ludeon.rimworld.royalty</li>
    <li>ludeon.rimworld.ideology</li>
    <li>ludeon.rimworld.biotech</li>
    <li>unlimitedhugs.hugslib</li>
    <li>tinkerwren.widerdoors</li>
    <li>tinkerwren.stockpilelabels</li>
    <li>maritvoss.colonyledger</li>
    <li>kestrel.frontierarms.royalty</li>
    <li>kestrel.frontierarms</li>
    <li>ossabell.hearthkiln</li>
    <li>maritvoss.wardrobe</li>
    <li>pimlorne.gentleraids</li>
    <li>me.texturetweaks</li>
  </activeMods>
  <knownExpansions>
    <li>ludeon.rimworld.royalty</li>
    <li>ludeon.rimworld.ideology</li>
    <li>ludeon.rimworld.biotech</li>
    <li>ludeon.rimworld.anomaly</li>
  </knownExpansions>
</ModsConfigData>
EOF
  write "$config/Prefs.xml" <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<PlayerData>
  <langFolderName>English</langFolderName>
</PlayerData>
EOF
  # Only the window's place and size: every folder is detected as at a first start.
  write "$home/.config/Kolvanix Mod Manager/config.ini" <<EOF
[Window]
Maximized = False
Geometry = 0, 0, $width, $height
EOF
}

if [ "${KOLVANIX_NO_BUILD:-}" != 1 ]; then
  if [ -f "$root/build/build.ninja" ]; then
    cmake --build "$root/build" --parallel 4 --target Kolvanix resources_images resources_database
  else
    "$root/scripts/build.sh"
  fi
fi
[ -x "$program" ] || {
  echo "no program at $program: build first" >&2
  exit 1
}
for tool in xvfb-run xdotool import convert; do
  command -v "$tool" >/dev/null || {
    echo "$tool is missing: run scripts/setup.sh" >&2
    exit 1
  }
done

# A fixed place, so that the paths the window shows are the same at every run.
work=${TMPDIR:-/tmp}/kolvanix-screenshots
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
make_home "$work/player"
mkdir -p "$out"
xvfb-run -a -s "-screen 0 ${width}x${height}x24 -nolisten tcp" "$0" --inside "$work/player"
