// What the main menu and the save slot menu tell about themselves (for the game's tests and
// tools): the phase each is in, the message the slot menu shows, the main menu's backdrop.
#pragma once

#include <cstdint>
#include <string>

class ScreenState;
struct UiPageSet;

// The phase of the state "GameIO" (-1 when the state is not that one).
int32_t GameIoState_Phase(ScreenState* state);
// The text of the slot menu's last message ("Game Saved.", "Loading..", or a failure).
std::u16string GameIoState_Message(ScreenState* state);

// The slot page set and the dialog page set (the question or the message), or null.
UiPageSet* GameIoState_SlotSet(ScreenState* state);
UiPageSet* GameIoState_DialogSet(ScreenState* state);

// The phase of the state "Menu" (-1 when the state is not that one).
int32_t MenuState_Phase(ScreenState* state);
// The alpha of the menu's dimming sprite (0..32; -1 without one).
int32_t MenuState_DimAlpha(ScreenState* state);
// The about page shown (1..13).
int32_t MenuState_AboutPage(ScreenState* state);
// The menu's page set, or null.
UiPageSet* MenuState_PageSet(ScreenState* state);
