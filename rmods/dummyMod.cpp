/*
 * Moves the given arguments into the record's fields.
 */
#include "rmods/dummyMod.h"

#include <utility>

// `steam_name` copies the member `name`, which is declared earlier.
DummyMod::DummyMod(Args args)
    : code(std::move(args.code)),
      name(std::move(args.name)),
      url(std::move(args.url)),
      desc(std::move(args.desc)),
      path(std::move(args.path)),
      steam(args.steam),
      steam_name(name),
      packageId(std::move(args.packageId)),
      isBroken(args.broken) {}
