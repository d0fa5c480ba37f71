// Keeping the plug-in module in the process once it has been set up.
#pragma once

// Pins the module that holds this code: a host's later unload leaves it mapped until the process
// ends. False when the system would not pin it; the module then stays as unloadable as before.
bool pinModule();
