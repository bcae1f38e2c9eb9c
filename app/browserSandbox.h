#pragma once

// The web engine shows pages from the internet inside Chromium's sandbox. A process
// running as root can't start that sandbox, so there alone it is switched off, for this
// process and the child processes it starts. Call before the web engine or any child
// process starts.
void prepareBrowserSandbox(bool asRoot);
void prepareBrowserSandbox();
