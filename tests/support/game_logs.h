#pragma once
// Hand-written game logs for the log analyzer's tests and benchmarks.

#include <QString>

namespace testsupport {

// A message block with its stack trace and location line, logged twice below.
inline const QString kTickingException = QStringLiteral(
    "Exception ticking Pawn: System.NullReferenceException: Object reference not set to an "
    "instance of an object\n"
    "[Ref 1A2B3C4D]\n"
    " at BetterPawns.Patches.Pawn_Kill_Patch.Postfix (Verse.Pawn __instance) [0x00012] in "
    "<0a1b2c3d>:0\n"
    " at Verse.Pawn.Kill (System.Nullable`1[T] dinfo) [0x00000] in <0a1b2c3d>:0\n"
    "(Filename: C:\\buildslave\\unity\\build\\Runtime/Export/Debug/Debug.bindings.h Line: 39)\n"
    "\n");

inline const QString kUnresolved = QStringLiteral(
    "Could not resolve cross-reference: No Verse.ThingDef named Steel2 found to give to "
    "Verse.RecipeDef MakeIt\n"
    "  at Verse.Log.Error (System.String text) [0x00000] in <7a1c2e4d>:0\n"
    "  at BetterPawns.DefLoader.Resolve () [0x00021] in <7a1c2e4d>:0\n"
    "(Filename: C:\\buildslave\\unity\\build\\Runtime/Export/Debug/Debug.bindings.h Line: 39)\n"
    "\n");

// A log as HugsLib shares it: the loaded mods, the Harmony patches with a method
// without patches and the Harmony versions, then the game's own log.
inline const QString kHugsLibLog =
    QStringLiteral(
        "Log uploaded on Thursday, December 17, 2026, 8:31:06 AM\n"
        "Loaded mods:\n"
        "Harmony(brrainz.harmony)[mv:2.3.1.0]: 0Harmony(2.3.3), HarmonyMod(2.3.1)\n"
        "Core(Ludeon.RimWorld): (no assemblies)\n"
        "HugsLib(UnlimitedHugs.HugsLib)[ov:11.0.3]: 0Harmony(av:2.3.3,fv:1.2.0.1), "
        "HugsLib(av:1.0.0)\n"
        "Better Pawns (1.5)(Someone.BetterPawns_steam): BetterPawns(1.0.0)\n"
        "\n"
        "Active Harmony patches:\n"
        "Pawn.Kill: PRE: brrainz.harmony POST: Someone.BetterPawns, UnlimitedHugs.HugsLib\n"
        "Verse.Root.Update: (no patches)\n"
        "RimWorld.Dialog_Options.DoWindowContents: TRANS: UnlimitedHugs.HugsLib\n"
        "Pawn.Kill: POST: Someone.BetterPawns\n"
        "Harmony versions present: 2.3.3: brrainz.harmony, UnlimitedHugs.HugsLib\n"
        "\n"
        "Platform information: (Linux) Vulkan\n"
        "Log file contents:\n"
        "RimWorld 1.5.4104 rev435\n"
        "(Filename: C:\\buildslave\\unity\\build\\Runtime/Export/Debug/Debug.bindings.h Line: 39)\n"
        "\n") +
    kTickingException + kTickingException +
    QStringLiteral(
        "Config error in BetterPawns_Thing: has no label\n"
        "(Filename: C:\\buildslave\\unity\\build\\Runtime/Export/Debug/Debug.bindings.h Line: 39)\n"
        "\n"
        "Initialized all the mods\n"
        "(Filename: C:\\buildslave\\unity\\build\\Runtime/Export/Debug/Debug.bindings.h Line: "
        "39)\n");

// The game's Player.log: engine lines, then messages with stack traces and their
// location lines, in LF; `playerLogWith` gives it with other line ends.
inline const QString kPlayerLog =
    QStringLiteral(
        "Mono path[0] = 'C:/Games/RimWorld/RimWorldWin64_Data/Managed'\n"
        "Mono config path = 'C:/Games/RimWorld/MonoBleedingEdge/etc'\n"
        "Initialize engine version: 2019.4.30f1 (e4b7f8a2f0a3)\n"
        "RimWorld 1.4.3704 rev1234\n"
        "(Filename: C:\\buildslave\\unity\\build\\Runtime/Export/Debug/Debug.bindings.h Line: 39)\n"
        "\n") +
    kUnresolved +
    QStringLiteral(
        "Loaded 120 defs in 0.5 seconds\n"
        "(Filename: C:\\buildslave\\unity\\build\\Runtime/Export/Debug/Debug.bindings.h Line: 39)\n"
        "\n") +
    kUnresolved +
    QStringLiteral(
        "Exception in Verse.Root.Update: System.InvalidOperationException: Sequence contains no "
        "elements\n"
        "  at System.Linq.Enumerable.First (System.Collections.Generic.IEnumerable`1[T] source) "
        "[0x00010] in <351e49e2>:0\n"
        "  at MoreTraits.TraitPatches.Apply () [0x00003] in <9b8a7c6d>:0\n"
        "\n"
        "Unloading 5 Unused Serialized files (Serialized files now loaded: 0)\n");

// kPlayerLog with each line feed replaced by `lineEnd`.
inline QString playerLogWith(const QString& lineEnd) {
  return QString(kPlayerLog).replace(QLatin1Char('\n'), lineEnd);
}

}  // namespace testsupport
