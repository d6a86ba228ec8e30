/*
 * Runs the title screen as a state machine that Update drives once per tick. It shows splash
 * sprites in turn, fading them in or out, and runs the registered loading tasks between them. At
 * the end the intro switches to the next screen, while the outro fades the music and closes the
 * program. The configuration's mode picks the intro or outro list, and a set cut flag hands the
 * screen to the cut-script player instead. Enter builds the layers that Update and the text
 * helpers draw on, and Leave tears them down.
 */
#include "ui/gameframe.h"

#include <algorithm>

#include "frame/shell.h"
#include "gfx/font.h"
#include "gfx/layer.h"
#include "gfx/lens.h"
#include "gfx/scene.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "platform/device.h"
#include "platform/services.h"
#include "sound/sound_manager.h"
#include "ui/ui_gfx.h"

namespace {

GameFrameScreen* g_title = nullptr;

constexpr const char16_t* kEditionCaption = u"granary ERROR";
constexpr const char16_t* kSpOnTouch =
    u"This SmartPhone application was designed for non-touchscreen devices\n"
    u"Please get the PPC version of this game from its download page.";
constexpr const char16_t* kPpcOnKeys =
    u"This PPC application was designed for touchscreen devices\n"
    u"Please get the SmartPhone version of this game from its download page.";

// An attached sprite goes through its layer's removal and a loose one is deleted here; clearing
// the caller's pointer makes a second call do nothing.
void RemoveFromLayer(Sprite*& sprite) {
  if (!sprite) return;
  if (sprite->layer)
    SpriteLayer_Remove(sprite->layer, sprite);
  else
    delete sprite;
  sprite = nullptr;
}

// Placeholders are resolved when the task runs, so a task registered before Enter still receives
// the front layer Enter creates, or whichever splash is showing at that moment.
void* ResolveArg(GameFrameScreen* s, LoadArg kind, void* value) {
  switch (kind) {
    case LoadArg::FrontLayer: return s->front_layer;
    case LoadArg::CurrentSplash: return s->current_splash;
    default: return value;
  }
}

void RunTask(GameFrameScreen* s, const LoadTask& t) {
  if (t.fn) t.fn(ResolveArg(s, t.kind1, t.arg1), ResolveArg(s, t.kind2, t.arg2));
}

// Loads the configured version font, or a default name without a configuration, just for this
// rendering and destroys it afterwards; the returned sprite belongs to the caller.
Sprite* RenderWithConfigFont(GameFrameScreen* s, const char16_t* text) {
  Font font;
  Font_Init(&font);
  Font_Load(&font, s->config ? s->config->version_font : u"gf_version", 0);
  std::u16string copy = text;
  Sprite* sp = Font_RenderText(&font, copy.data(), 1000, 0, 0, 0, 0, -1, 0);
  Font_Destroy(&font);
  return sp;
}

void HideLoading(GameFrameScreen* s) { RemoveFromLayer(s->loading_text); }

// The closing state sends every later Update to the default branch, so the close is requested only
// once.
void RequestCloseOnce(GameFrameScreen* s) {
  RequestClose();
  s->state = GF_CLOSING;
}

}  // namespace

GameFrameScreen* TitleScreen() { return g_title; }

// Compares the whole file content exactly: "SP" on a touch device or "PPC" on a device without
// touch shows a message and exits with code 0, while a missing file or any other content lets
// start-up continue.
void CheckDeviceEdition() {
  std::string content;
  if (!UiGfx_ReadFile(u"title/devtype.ini", &content)) return;
  const bool touch = plat::CurrentDevice().touch;
  if (content == "SP" && touch) {
    plat::MessageBox(kSpOnTouch, kEditionCaption, plat::MB_OK_);
    plat::Exit(0);
  }
  if (content == "PPC" && !touch) {
    plat::MessageBox(kPpcOnKeys, kEditionCaption, plat::MB_OK_);
    plat::Exit(0);
  }
}

GameFrameScreen::GameFrameScreen(Display* display, const char* name) : CutScriptScreen(display, name) {
  own_name = name ? name : "";
  g_title = this;
  CheckDeviceEdition();
}

GameFrameScreen::~GameFrameScreen() {
  if (canvas) Leave();
  delete config;
  config = nullptr;
  if (g_title == this) g_title = nullptr;
}

// The old configuration is kept when the same object is passed again, since deleting it would free
// the one being stored.
void GameFrameScreen_SetConfig(GameFrameScreen* s, FrameConfig* config) {
  if (s->config != config) delete s->config;
  s->config = config;
}

// Mode 0 appends to the intro list and any other mode to the outro list; adding a splash clears
// that list's cut flag, so Enter plays splashes instead of a cut script.
void GameFrameScreen_AddSplash(GameFrameScreen* s, const char16_t* name, int32_t frames, int32_t mode, uint32_t flags) {
  int32_t list = mode == 0 ? 0 : 1;
  SplashEntry e;
  e.name = name ? name : u"";
  e.frames = frames;
  e.flags = flags;
  s->splashes[list].push_back(std::move(e));
  s->cut_flag[list] = 0;
}

void GameFrameScreen_AddLoadTask(GameFrameScreen* s, LoadTaskFn fn, void* arg1, void* arg2, int32_t show_loading,
                                 LoadArg kind1, LoadArg kind2) {
  LoadTask t;
  t.fn = fn;
  t.arg1 = arg1;
  t.arg2 = arg2;
  t.kind1 = kind1;
  t.kind2 = kind2;
  t.show_loading = show_loading;
  s->tasks.push_back(t);
}

namespace {
int32_t Mode(const GameFrameScreen* s) { return s->config ? static_cast<int32_t>(s->config->mode) : 0; }
// The intro shows its first splash behind the opening lens.
bool IntroBackdropPhase(const GameFrameScreen* s) {
  return s->config && s->config->backdrop && s->backdrop && Mode(s) == 0 && s->splash_index == 0;
}
ScreenManager* Manager(GameFrameScreen* s) {
  if (s->config && s->config->screen_manager) return s->config->screen_manager;
  return s->manager;
}
}  // namespace

// Each call appends two more fading splashes of 40 and 80 ticks, then asks the manager to enter
// this screen again by its own name.
void GameFrameScreen_StartIntro(GameFrameScreen* s) {
  GameFrameScreen_AddSplash(s, u"title/loading1.spr", 40, 0, kSplashFadeIn);
  GameFrameScreen_AddSplash(s, u"splashscreen/splashscreen.spr", 80, 0, kSplashFadeIn);
  if (s->config) s->config->mode = 0;
  if (ScreenManager* m = Manager(s)) ScreenManager_SwitchScreen(m, s->own_name.c_str(), 0);
}

void GameFrameScreen_StartOutro(GameFrameScreen* s) {
  if (s->config) s->config->mode = 1;
  if (ScreenManager* m = Manager(s)) ScreenManager_SwitchScreen(m, s->own_name.c_str(), 0);
}

void GameFrameScreen_ShowVersion(GameFrameScreen* s) {
  if (s->version_text || !s->front_layer) return;
  Sprite* sp = RenderWithConfigFont(s, u"V5.0");
  if (!sp) return;
  Sprite_AddFlags(sp, ALPHA_LAYER);
  Sprite_SetAlpha(sp, 0);
  SpriteLayer_Attach(s->front_layer, sp, 17, 10, 1000, 0, 0, 0);
  s->version_text = sp;
}

// Right-aligned 5 pixels from the edge: on a 240-wide display a 60-wide sprite sits at x 175;
// without a display a width of 320 is assumed.
void GameFrameScreen_ShowLoading(GameFrameScreen* s) {
  if (s->loading_text || !s->front_layer) return;
  Sprite* sp = RenderWithConfigFont(s, u"Loading...");
  if (!sp) return;
  Sprite_AddFlags(sp, ALPHA_LAYER);
  int32_t w = s->display ? s->display->width : 320;
  SpriteLayer_Attach(s->front_layer, sp, w - sp->frameWidth - 5, 5, 100, 0, 0, 0);
  s->loading_text = sp;
}

// Layer depths are fill 0, back sprites 200 and front sprites 600. The intro lens sits at 500, so
// the first splash, placed on the back layer, shows behind it. The outro lens is only created here
// and is added at 700 once its splashes end. The machine starts in state 12 (cut script) when the
// mode's cut flag is set, otherwise in state 1.
void GameFrameScreen::Enter(intptr_t) {
  update_period = 20;
  canvas = Screen_CreateScene(this);
  background = new FillLayer();
  FillLayer_SetColour(background, 0);
  Scene_AddLayer(canvas, background, 0);
  back_layer = new SpriteLayer();
  Scene_AddLayer(canvas, back_layer, 200);
  front_layer = new SpriteLayer();
  Scene_AddLayer(canvas, front_layer, 600);
  actor_layer = front_layer;
  sound = config ? config->sound_manager : nullptr;
  frames = splash_index = tick_counter = 0;
  current_splash = previous_splash = loading_text = version_text = nullptr;
  state = cut_flag[Mode(this) == 0 ? 0 : 1] ? 12 : 1;
  if (config && config->backdrop) {
    backdrop = new LensLayer();
    backdrop_sprite = new Sprite();
    Sprite_LoadBitmap(backdrop_sprite, Mode(this) == 0 ? config->intro_backdrop : config->outro_backdrop, true);
    LensLayer_SetTexture(backdrop, Sprite_Image(backdrop_sprite));
    if (Mode(this) == 0) {
      Scene_AddLayer(canvas, backdrop, 500);
      backdrop_in_canvas = true;
      LensLayer_Reset(backdrop);
    }
  }
}

void GameFrameScreen::Leave() {
  CutScriptScreen::Leave();
  // A backdrop already in the scene is deleted along with the scene's layers, so only one that was
  // never added is deleted here.
  if (backdrop && !backdrop_in_canvas) delete backdrop;
  backdrop = nullptr;
  backdrop_in_canvas = false;
  delete backdrop_sprite;
  backdrop_sprite = nullptr;
  if (canvas) Screen_DeleteScene(this, canvas);  // deletes its layers and their sprites
  canvas = nullptr;
  background = nullptr;
  back_layer = front_layer = nullptr;
  actor_layer = nullptr;
  current_splash = previous_splash = loading_text = version_text = nullptr;
}

// States: 1 loads a splash, 2 fades it in, 5 counts its frames, 3 fades it out. 6, 7 and 8 run the
// task that follows a splash, 4 runs the remaining tasks and 11 switches screen. 9 fades the
// music, 12 to 14 play the cut script, and 0 waits on the lens.
void GameFrameScreen::Update() {
  const int32_t mode = Mode(this);
  std::vector<SplashEntry>& list = splashes[mode == 0 ? 0 : 1];
  const int32_t count = static_cast<int32_t>(list.size());
  switch (state) {
    case 0:
      ++frames;
      break;
    case 1:
      if (splash_index < count) {
        const SplashEntry& e = list[static_cast<size_t>(splash_index)];
        previous_splash = current_splash;
        auto* sp = new Sprite();
        Sprite_Load(sp, e.name.c_str(), true);
        Sprite_AddFlags(sp, ALPHA_LAYER);
        SpriteLayer_Attach(IntroBackdropPhase(this) ? back_layer : front_layer, sp, 0, 0, 0, 0, 0, 0);
        current_splash = sp;
        // Every splash counts its own frames. A splash without a fade-in would otherwise
        // start from the previous splash's count and, when that is already past its own,
        // never reach it: the title would stand still. (The game's splashes all fade in,
        // and the fade resets the count anyway.)
        frames = 0;
        if (e.flags & kSplashFadeIn) {
          Sprite_SetAlpha(sp, 0);
          state = 2;
        } else {
          state = 5;
        }
      } else if (mode == 0) {
        state = 4;
      } else if (config && config->backdrop && backdrop && splash_index == count) {
        if (!backdrop_in_canvas) Scene_AddLayer(canvas, backdrop, 700);
        backdrop_in_canvas = true;
        LensLayer_Full(backdrop);
        ++splash_index;
        state = 0;
      } else {
        saved_music = sound ? SoundManager_GetMusicVolume(sound) : 0;
        saved_effect = sound ? SoundManager_GetEffectVolume(sound) : 0;
        if (saved_music == 0) {
          RequestCloseOnce(this);
        } else {
          fade_step = 0;
          frames = 0;
          state = 9;
        }
      }
      break;
    case 2:
      frames = 0;
      // The previous splash is removed only after the new one reaches alpha 32, so the old picture
      // stays underneath while the new one fades in.
      if (current_splash && current_splash->alpha < 32) Sprite_FadeAlpha(current_splash, 1);
      if (!current_splash || current_splash->alpha >= 32) {
        if (splash_index != 0) RemoveFromLayer(previous_splash);
        previous_splash = nullptr;
        state = IntroBackdropPhase(this) ? 0 : 5;
      }
      break;
    case 3:
      frames = 0;
      if (current_splash && current_splash->alpha > 0) Sprite_FadeAlpha(current_splash, -1);
      if (!current_splash || current_splash->alpha == 0) state = 1;
      break;
    case 4: {
      // Tasks below splash_index already ran after their own splashes in state 8. The rest all run
      // in this tick, with the loading text shown or hidden to match each task's flag.
      for (size_t i = static_cast<size_t>(std::max(splash_index, 0)); i < tasks.size(); ++i) {
        if (tasks[i].show_loading && !loading_text) GameFrameScreen_ShowLoading(this);
        if (!tasks[i].show_loading && loading_text) HideLoading(this);
        RunTask(this, tasks[i]);
      }
      HideLoading(this);
      state = 11;
      return;
    }
    case 5: {
      ++frames;
      const SplashEntry* e = splash_index < count ? &list[static_cast<size_t>(splash_index)] : nullptr;
      if (!e || frames >= e->frames) {  // at or past the count: never stalls on a count of 0
        // In the intro, splash i is followed by task i: state 6 or 7 sets the loading text, then
        // state 8 runs the task. Splashes beyond the task count advance normally.
        if (mode == 0 && splash_index < static_cast<int32_t>(tasks.size())) {
          state = tasks[static_cast<size_t>(splash_index)].show_loading ? 6 : 7;
          ++splash_index;
        } else {
          ++splash_index;
          if (e && (e->flags & kSplashFadeOut)) {
            frames = 0;
            state = 3;
          } else {
            state = 1;
          }
        }
      }
      break;
    }
    case 6:
      GameFrameScreen_ShowLoading(this);
      state = 8;
      break;
    case 7:
      HideLoading(this);
      state = 8;
      break;
    case 8:
      // splash_index has already moved on, so the task belonging to the splash that just ended is
      // at splash_index - 1.
      if (splash_index >= 1 && splash_index - 1 < static_cast<int32_t>(tasks.size()))
        RunTask(this, tasks[static_cast<size_t>(splash_index - 1)]);
      HideLoading(this);
      state = 1;
      break;
    case 9:
      // Every second tick the music drops by a 32nd of its saved level: with 64 saved, step 16
      // sets 32 and step 32 sets 0. Step 33 closes the screen, about 66 ticks after the fade
      // starts.
      if (++frames >= 2) {
        frames = 0;
        int32_t vol = static_cast<int32_t>(static_cast<int64_t>(32 - fade_step) * saved_music / 32);
        if (sound) SoundManager_SetMusicVolume(sound, vol);
        ++fade_step;
        if (fade_step >= 33) RequestCloseOnce(this);
      }
      break;
    case 11: {
      // The configuration is passed to the next screen. A failed switch is logged once and retried
      // on every tick, because the state stays 11.
      ScreenManager* m = Manager(this);
      const char* next = config ? config->next_screen : "Game";
      if (!m || !ScreenManager_SwitchScreen(m, next, reinterpret_cast<intptr_t>(config))) {
        if (!switch_failed_logged) plat::DebugOutput(std::string("gameframe: no screen named ") + next + "\n");
        switch_failed_logged = true;
      }
      return;
    }
    case 12:
      CutScriptScreen_LoadScript(this, cut_name[mode == 0 ? 0 : 1].empty() ? nullptr : cut_name[mode == 0 ? 0 : 1].c_str());
      state = 13;
      break;
    case 13:
      CutScriptScreen_Update(this);
      // The script ends the title by raising CHANGESCREEN: the outro then closes, and the intro
      // goes on to the screen switch.
      if (CutScriptScreen_ConsumeEvent(this, "CHANGESCREEN")) state = 14;
      break;
    case 14:
      if (mode != 0)
        RequestCloseOnce(this);
      else
        state = 11;
      break;
    default:  // closing
      return;
  }
  if (backdrop && config && config->backdrop) {
    if (IntroBackdropPhase(this)) {
      // Once the intro lens has grown, the first splash's count is capped one below its length:
      // with 40 frames and 55 counted it becomes 39, and the next state-5 tick ends that splash.
      if (LensLayer_Grow(backdrop)) {
        const SplashEntry* e = count > 0 ? &list[0] : nullptr;
        if (e) frames = std::min(frames, e->frames - 1);
        state = 5;
      }
    } else if (mode != 0 && splash_index == count + 1) {
      if (LensLayer_Shrink(backdrop) && state != 9) state = 1;
    }
  }
  if (mode == 0) {
    int32_t old = tick_counter++;
    if (config && static_cast<uint32_t>(old) == config->version_tick) GameFrameScreen_ShowVersion(this);
  }
  // The version text gains 1 alpha every second tick until 32, so it fades in over about 64 ticks.
  if (++parity % 2 == 0 && version_text && version_text->alpha < 32) Sprite_FadeAlpha(version_text, 1);
}

int GameFrameScreen::OnPointer(int32_t, int32_t, int32_t) { return 1; }

int GameFrameScreen::OnKey(int32_t kind, int32_t game_key, int32_t) {
  if (kind == 1 && game_key == 5) RequestClose();
  return 1;
}

Screen* CreateTitleScreen(Display* display) { return new GameFrameScreen(display, "gameframe"); }

void StartTitleScreen(Screen* title, FrameConfig* config, LoadTaskFn load_task, Display* display) {
  auto* s = static_cast<GameFrameScreen*>(title);
  GameFrameScreen_SetConfig(s, config);
  if (load_task) GameFrameScreen_AddLoadTask(s, load_task, display, nullptr, 0);
  GameFrameScreen_StartIntro(s);
}
