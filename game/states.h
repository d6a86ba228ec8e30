// One factory per game state; the game screen creates and registers all twelve.
#pragma once

class GameScreen;
class GameState;

GameState* CreateWalkingState(GameScreen* game);     // "Walking" 1
GameState* CreateZoomState(GameScreen* game);        // "Zoom" 2
GameState* CreateMenuState(GameScreen* game);        // "Menu" 3
GameState* CreateTalkingState(GameScreen* game);     // "Talking" 4
GameState* CreateStoryState(GameScreen* game);       // "Story" 5
GameState* CreateInventoryState(GameScreen* game);   // "Inventory" 6
GameState* CreateItemState(GameScreen* game);        // "Item" 7
GameState* CreateGameIoState(GameScreen* game);      // "GameIO" 8
GameState* CreateEndOfGameState(GameScreen* game);   // "EndOfGame" 9
GameState* CreateStatsState(GameScreen* game);       // "Stats" 10
GameState* CreateCombatState(GameScreen* game);      // "Combat2" 13
GameState* CreateShowBitmapState(GameScreen* game);  // "ShowBitmap" 16
