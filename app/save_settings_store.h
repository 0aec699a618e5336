// The save dialogs' settings as the settings store keeps them: "nQuality", "nSavesbs", "nTgtSize",
// "Leftname", "Rightname", "nSamnail", "TiffComp", "nMpotype", "n3dsresize", "n3dswaku", "n3Dtime",
// "SaveFolder" and "nJhtm". The last type, the sampling and the anti-ghost choice last for the run only.
#pragma once

#include "app/save_options.h"

namespace orv {

// The store's values, brought into range, with the defaults for those it lacks.
SaveSettings LoadSaveSettings();
void StoreSaveSettings(const SaveSettings& settings);

}  // namespace orv
