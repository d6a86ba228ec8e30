// Stand-in "Game" screen: the main menu page of the layouts, until the game screen exists.
#pragma once

struct Display;
class Screen;

Screen* CreateStandinGameScreen(Display* display);
