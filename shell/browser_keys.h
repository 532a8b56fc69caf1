// The browser's keys after the page: reload, back and forward, the zoom steps, find and print, in
// the main browser and in pop-ups. Owned by the shell window, made with it.
#pragma once

#include "policies/browser_keys.h"

class ClosingSequence;
class DownloadQueue;
class PageBars;
class SettingsMenu;
class TChromium;

// Main thread only.
class BrowserKeys {
public:
    BrowserKeys(TChromium& chromium, const ClosingSequence& closing, DownloadQueue& downloads, SettingsMenu& menu,
                PageBars& bars);

    // A browser key the page left, or the wheel's zoom, carried out for that browser.
    void Carry(BrowserKeyCommand command, int browserId);

private:
    TChromium& m_chromium;
    const ClosingSequence& m_closing;
    DownloadQueue& m_downloads;
    SettingsMenu& m_menu;
    PageBars& m_bars;
};
