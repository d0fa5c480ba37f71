// What the bundle tests ask of the probe module's stand-in machine when it sets up.
#pragma once

constexpr int kProbeDefaultLibrary = 1;       // the program has its built-in library
constexpr int kProbeBundleHasNoLibrary = 2;   // bundles answer no resource
constexpr int kProbeLibraryFilesDamaged = 4;  // every library file fails to load
