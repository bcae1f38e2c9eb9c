#pragma once

class BrowserFactory;
class QString;

// The Workshop browser's library beside the program, loaded on first use, once
// for the process, and never unloaded: its views live as long as their windows.
// Null, with the reason in `error`, when it can't be loaded.
BrowserFactory* loadBrowserLibrary(QString* error);
