// The state "Talking": a conversation with a character. A speech balloon with the
// character's name, head portrait and text appears near the character; the text is shown
// page by page; the hero's face and answers appear when the player has to choose; the
// actions of a topic run one per update step. An action that switches to another state
// (an item popup, a scripted walk) leaves the conversation waiting, and entering
// "Talking" with 0 continues it.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/game_screen.h"
#include "game/states.h"
#include "game/talk_state.h"
#include "game/talk_text.h"
#include "gfx/font.h"
#include "gfx/imagecache.h"
#include "gfx/scene.h"
#include "gfx/shade.h"
#include "gfx/spritelayer.h"
#include "platform/services.h"
#include "story/actions.h"
#include "story/script_records.h"
#include "story/story_world.h"
#include "story/topics.h"
#include "world/actors.h"
#include "world/charpics.h"
#include "world/hero.h"
#include "world/region.h"

namespace {

constexpr int32_t kTalkZ = 1000;
constexpr int32_t kBarZ = 1100;
// kLinesPerPage bounds each speech page handed to Text_NextPage; kMaxAnswers cuts the list of
// offered topics, so an eleventh topic is never shown.
constexpr int32_t kLinesPerPage = 7;
constexpr size_t kMaxAnswers = 10;

// mode_ takes these values; SetSpeaker stores its argument in mode_, so speaker 0 (the character)
// means TALK_SPEAKS and speaker 1 (the hero) means TALK_CHOOSES.
enum : int32_t { TALK_SPEAKS = 0, TALK_CHOOSES = 1, TALK_ACTIONS = 2 };

// Update sets fresh_ from this before running an action: after one of these types a switch of
// state drops the conversation, while after any other type it leaves the conversation suspended
// for a later Enter with 0.
bool EndsTheTalk(uint16_t type) {
  switch (type) {
    case 514: case 520: case 522: case 523: case 524: case 525: case 530: return true;
    default: return false;
  }
}

// The direction divided by ten picks one of four unit steps, clamped to the table: 25 gives index
// 2, (1, 0); 45 or more gives index 3, (0, 1); negatives give index 0, (-1, 0).
void DirectionVector(int32_t direction, int32_t* dx, int32_t* dy) {
  static const int32_t v[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  const int32_t d = std::clamp(direction / 10, 0, 3);
  *dx = v[d][0];
  *dy = v[d][1];
}

// fresh_ governs the state's life: true means the next Enter starts a new conversation and Leave
// releases everything; false means an action switched away mid-topic, so Leave keeps the layer and
// Enter only resumes.
class TalkingState : public GameState {
 public:
  // The portrait group is this state's; its sprites belong to the talk layer, which the
  // scene deletes with itself.
  ~TalkingState() override { delete portrait_; }

  // For a new talk param is the character's M_NPC record, as the walking state passes it; when
  // suspended the param is ignored.
  void Enter(intptr_t param) override {
    if (!fresh_) {
      Resume();
      return;
    }
    GameState_Enter(this);
    if (game != nullptr) game->Update();
    mode_ = TALK_SPEAKS;
    ending_ = delay_ = false;
    page_pos_ = 0;
    M_NPC* npc = reinterpret_cast<M_NPC*>(param);
    // Without a character, world, screen or scene nothing is built and the screen goes straight
    // back to walking.
    if (npc == nullptr || world == nullptr || game == nullptr || game->scene == nullptr) {
      GameScreen_SwitchState(game, "Walking", 0);
      return;
    }
    npc_uid_ = npc->UID;
    // Exactly one available "[main]" topic opens the talk; none ends it silently, and several are
    // listed on the debug output before ending it.
    std::vector<TopicMenuEntry> main = TopicChooser(npc, world, "[main]");
    if (main.size() != 1) {
      if (main.size() > 1) {
        std::string names = "Too many [main] topics:\n";
        for (const TopicMenuEntry& e : main) names += e.name + "\n";
        plat::DebugOutput(names);
      }
      GameScreen_SwitchState(game, "Walking", 0);
      return;
    }
    M_NPCTOPIC* topic = main[0].Topic();
    SetTopic(npc, topic);
    // Opening with a topic sets its connected flag, when that flag exists, to 1.
    if (topic->nConnectedFlagUID != 0) {
      if (MS_FLAG* flag = StoryWorld_FindFlagByUid(world, topic->nConnectedFlagUID)) flag->nValue = 1;
    }
    text_ = Talk_SubstituteName(topic->pMsg.get(), Talk_HeroName(world, ""));
    // has_text_ comes from the record rather than from text_, and Advance uses it to decide
    // whether pages come before the actions.
    has_text_ = topic->pMsg != nullptr;

    // The balloon is anchored at the character's instance on the current level; (0, 0) makes
    // BuildBalloon anchor it in front of the hero instead.
    const MapNpc* instance = InstanceOf(npc);
    if (instance != nullptr) BuildBalloon(instance->x, instance->y);
    else BuildBalloon(0, 0);
    SetSpeaker(0);
    face_ = SpriteLayer_AddSprite(layer_, u"talk\\heroface.spr", 144, 0, 10, 0, ALPHA_LAYER, 0);
    Sprite_SetFrame(face_, Talk_HeroFacePhase(world));
    // This order is the one BuildPortrait and SetPortraitPart use: part 1 is Extra and part 9 is
    // Head.
    parts_ = {npc->Extra, npc->Hair, npc->Clothes, npc->Nose, npc->Mouth, npc->Eyebrows, npc->Eyes, npc->Tatoo, npc->Head};
    // Every sprite on the layer first follows the layer's alpha and starts transparent; balloon,
    // tail and face then drop ALPHA_AUTO because FollowLayer and Update set their alpha
    // themselves.
    SpriteLayer_AddFlagsAll(layer_, ALPHA_LAYER | ALPHA_AUTO);
    SpriteLayer_SetAlpha(layer_, 0);
    for (Sprite* s : {balloon_, tail_, face_})
      if (s != nullptr) Sprite_RemoveFlags(s, ALPHA_AUTO);
    if (face_ != nullptr) Sprite_SetAlpha(face_, 0);
    BuildPortrait();
    ShowSpeechPage();
  }

  // A suspended talk keeps its layer, sprites, topic and page so Resume can show them again.
  void Leave() override {
    if (fresh_) Release();
  }

  void Update() override {
    if (layer_ == nullptr) return;
    // Only one queued action runs per update step; fresh_ is set before it runs because the action
    // may switch state, and Leave reads fresh_ then.
    if (mode_ == TALK_ACTIONS && !ending_) {
      if (const M_ACTION* next = GameScreen_PeekAction(game)) {
        fresh_ = EndsTheTalk(next->sActionType);
        // The layer is hidden before an action of this type runs; Resume makes it visible again.
        if (next->sActionType == 517) Layer_SetVisible(layer_, 0);
        std::unique_ptr<M_ACTION> action = GameScreen_DequeueAction(game);
        ExecuteAction(game, world, action.get());
        return;
      }
      // An empty queue means the topic's actions are done: the talk no longer counts as suspended,
      // and its next topics, or the end, come up.
      fresh_ = true;
      ShowNextTopics();
    }
    // While ending, the layer fades out as long as SpriteLayer_Fade reports progress, one extra
    // step passes through delay_, and only then does walking take over, with fresh_ set so Leave
    // releases the sprites.
    if (ending_) {
      if (SpriteLayer_Fade(layer_, -1)) {
        FollowLayer();
        if (portrait_ != nullptr) SpriteGroup_Fade(portrait_, -1);
        if (face_ != nullptr) Sprite_FadeAlpha(face_, -1);
        return;
      }
      if (!delay_) {
        delay_ = true;
        return;
      }
      fresh_ = true;
      GameScreen_SwitchState(game, "Walking", 0);
      return;
    }
    SpriteLayer_Fade(layer_, 1);
    FollowLayer();
    // Portrait and hero face cross-fade: while the character speaks the portrait fades in and the
    // face out, and in the other modes the reverse.
    const int32_t portrait_step = mode_ == TALK_SPEAKS ? 1 : -1;
    if (portrait_ != nullptr) SpriteGroup_Fade(portrait_, portrait_step);
    if (face_ != nullptr) Sprite_FadeAlpha(face_, -portrait_step);
    // The bar creeps toward the selected row's position and height one pixel per pass, two passes
    // per step; from y 100 toward 107 it reads 102, 104, 106, 107 over four steps. OnKey ignores
    // up and down until it arrives.
    if (mode_ == TALK_CHOOSES && bar_ != nullptr && selected_ < answer_sprites_.size()) {
      const int32_t ty = layer_->y + answer_y_[selected_];
      const int32_t th = answer_sprites_[selected_]->frameHeight + 4;
      for (int i = 0; i < 2; ++i) {
        const int32_t y = bar_->y + (bar_->y < ty ? 1 : bar_->y > ty ? -1 : 0);
        const int32_t h = bar_->h + (bar_->h < th ? 1 : bar_->h > th ? -1 : 0);
        bar_->SetPosition(bar_->x, y);
        bar_->SetSize(bar_->w, h);
      }
    }
  }

  void OnKey(int32_t kind, int32_t key, int32_t) override {
    // Only key events of kind 1 count, and none while actions run or the talk ends; keys 8 and 6
    // advance or choose, 2 and 3 move the selection within the list.
    if (kind != 1 || mode_ == TALK_ACTIONS || layer_ == nullptr || ending_) return;
    if (mode_ == TALK_SPEAKS) {
      if (key == 8 || key == 6) Advance();
      return;
    }
    if (key == 8 || key == 6) {
      Choose();
    } else if ((key == 2 || key == 3) && IsBarInPlace()) {
      if (key == 2 && selected_ > 0) --selected_;
      else if (key == 3 && selected_ + 1 < answer_sprites_.size()) ++selected_;
    }
  }

  void OnPointer(int32_t kind, int32_t x, int32_t y) override {
    if (kind != 4 || mode_ == TALK_ACTIONS || layer_ == nullptr || ending_) return;
    if (mode_ == TALK_SPEAKS) {
      Advance();
      return;
    }
    // A tap inside the bar, or anywhere when there is one answer, chooses; a tap on another row
    // only selects it, so choosing that row takes another tap once the bar is there.
    if (answer_sprites_.size() == 1 ||
        (bar_ != nullptr && x >= bar_->x && x < bar_->x + bar_->w && y >= bar_->y && y < bar_->y + bar_->h)) {
      Choose();
      return;
    }
    for (size_t i = 0; i < answer_sprites_.size(); ++i) {
      const int32_t top = layer_->y + answer_sprites_[i]->y;
      if (y > top && y < top + answer_sprites_[i]->frameHeight) {
        selected_ = i;
        return;
      }
    }
  }

  int32_t OnFade(int32_t notice, intptr_t code, intptr_t a, intptr_t b) override {
    // Overlay_KeepFadeNotice keeps only fade-out notices with code 1 or 4, the codes on which the
    // walking state changes level or starts a fight.
    Overlay_KeepFadeNotice(game, notice, code, a, b);
    return 0;
  }

  void SetPortraitPart(uint32_t part, uint32_t value) override {
    // part is 1-based; 0 or more than nine is ignored. Without a layer the value just waits in
    // parts_ for the next build.
    if (part < 1 || part > parts_.size()) return;
    parts_[part - 1] = static_cast<uint8_t>(value);
    if (layer_ != nullptr) BuildPortrait();
  }

  bool Suspended() const { return !fresh_; }
  // Drops a suspended talk; TalkingState_EndSuspended also clears the actions still queued for it.
  void EndSuspended() {
    if (fresh_) return;
    fresh_ = true;
    Release();
  }

  TalkView View() const {
    TalkView v;
    v.active = layer_ != nullptr;
    v.suspended = !fresh_;
    v.mode = mode_;
    v.ending = ending_;
    v.page = page_;
    v.answers = answer_texts_;
    v.selected = selected_;
    v.bar_in_place = IsBarInPlace();
    if (layer_ != nullptr) {
      v.layer_x = layer_->x;
      v.layer_y = layer_->y;
      v.layer_alpha = layer_->alpha;
      v.visible = (layer_->visibility & 1) != 0;
    }
    v.balloon_left = balloon_left_;
    v.balloon_top = balloon_top_;
    v.tail_upper = tail_upper_;
    if (tail_ != nullptr) {
      v.tail_x = tail_->x;
      v.tail_y = tail_->y;
    }
    if (balloon_ != nullptr) v.balloon_frame = balloon_->frame;
    v.portrait_parts = parts_;
    return v;
  }

 private:
  int32_t mode_ = TALK_SPEAKS;
  std::string page_;
  std::vector<std::string> answer_texts_;
  size_t selected_ = 0;

  // Only an instance placed on the world's current level counts.
  const MapNpc* InstanceOf(const M_NPC* npc) const {
    for (const auto& o : world->npcInstances) {
      const auto* n = dynamic_cast<const MapNpc*>(o.get());
      if (n != nullptr && n->npc == npc && n->level != nullptr && static_cast<const StoryRecord*>(n->level) == world->currentLevel) return n;
    }
    return nullptr;
  }

  void SetTopic(M_NPC* npc, M_NPCTOPIC* topic) {
    // The index, not the pointer, is kept so Topic() can find the topic again after the records
    // are looked up anew; with duplicates the last match wins, and -1 means the topic is not the
    // character's.
    topic_index_ = -1;
    for (size_t i = 0; i < npc->lTopics.size(); ++i)
      if (npc->lTopics[i].get() == topic) topic_index_ = static_cast<int32_t>(i);
  }

  // The character and topic of the conversation, looked up again (a level change may
  // have replaced the records); null when they are gone.
  M_NPC* Npc() const { return world != nullptr ? StoryWorld_FindNpcByUid(world, npc_uid_) : nullptr; }
  M_NPCTOPIC* Topic() const {
    M_NPC* npc = Npc();
    if (npc == nullptr || topic_index_ < 0 || static_cast<size_t>(topic_index_) >= npc->lTopics.size()) return nullptr;
    return npc->lTopics[static_cast<size_t>(topic_index_)].get();
  }

  // The screen's state number stays what it was: the talk goes on under the number of the
  // state that handed it back (a popup, a story text, a scripted walk).
  void Resume() {
    // world and hero are fetched again because they may have changed while the talk waited; with
    // the layer or topic gone the talk is dropped and walking takes over.
    world = GameScreen_World(game);
    hero = GameScreen_Hero(game);
    if (layer_ == nullptr || Topic() == nullptr) {
      fresh_ = true;
      Release();
      GameScreen_SwitchState(game, "Walking", 0);
      return;
    }
    Layer_SetVisible(layer_, 1);
    Layer_Invalidate(layer_);
  }

  Font* GeneralFont() const { return world != nullptr ? world->fonts[0] : nullptr; }

  Sprite* Render(const std::string& text, int32_t width) {
    // The font call takes a null-terminated char buffer, so the text is copied into one; without a
    // font the result is null and callers skip attaching it.
    std::vector<char> work(text.begin(), text.end());
    work.push_back(0);
    Font* font = GeneralFont();
    return font != nullptr ? Font_RenderTextA(font, work.data(), width, 0, 0, 0, 0, -1, 0) : nullptr;
  }

  void FollowLayer() {
    // Balloon and tail stay at nine tenths of the layer's alpha: layer alpha 200 gives 180.
    const int32_t a = layer_->alpha * 9 / 10;
    if (balloon_ != nullptr) Sprite_SetAlpha(balloon_, a);
    if (tail_ != nullptr) Sprite_SetAlpha(tail_, a);
  }

  void RemoveSprite(Sprite*& s) {
    if (s != nullptr && layer_ != nullptr) SpriteLayer_Remove(layer_, s);
    s = nullptr;
  }

  void ShowSpeechPage() {
    if (balloon_ != nullptr) SpriteLayer_SetSpriteFrame(layer_, balloon_, 0);
    RemoveSprite(text_sprite_);
    const int32_t width = BalloonWidth() - 20;
    // Text_NextPage returns where the following page starts, and Advance treats -1 as no pages
    // left. The width is the balloon's minus 20: 224 gives 204.
    page_pos_ = Text_NextPage(GeneralFont(), text_, page_pos_, width, kLinesPerPage, &page_);
    text_sprite_ = Render(page_, width);
    if (text_sprite_ != nullptr) {
      SpriteLayer_Attach(layer_, text_sprite_, 10, 69, 20, 0, ALPHA_LAYER | ALPHA_AUTO, 0);
      Sprite_SetAlpha(text_sprite_, 0);
    }
  }

  int32_t BalloonWidth() const { return balloon_ != nullptr ? balloon_->frameWidth : 224; }

  void SetSpeaker(int32_t speaker) {
    RemoveSprite(name_sprite_);
    Layer_Invalidate(layer_);
    // The character's name sits at x 70; the hero's name is right-aligned to x 140, so a 60-pixel
    // name starts at 80.
    if (speaker == 0) {
      const M_NPC* npc = Npc();
      name_sprite_ = Render(npc != nullptr && npc->DispName != nullptr ? npc->DispName.get() : "", 200);
      if (name_sprite_ != nullptr) SpriteLayer_Attach(layer_, name_sprite_, 70, 50, 20, 0, 0, 0);
    } else {
      name_sprite_ = Render(Talk_HeroName(world, "NONAME"), 200);
      if (name_sprite_ != nullptr) SpriteLayer_Attach(layer_, name_sprite_, 140 - name_sprite_->frameWidth, 50, 20, 0, 0, 0);
    }
    if (name_sprite_ != nullptr) Sprite_AddFlags(name_sprite_, ALPHA_LAYER | ALPHA_AUTO);
    mode_ = speaker;
  }

  void ShowNextTopics() {
    const M_NPCTOPIC* topic = Topic();
    // Offers the current topic's next topics; with none, or no current topic, the talk starts
    // ending.
    answers_ = TopicChooser(Npc(), world, topic != nullptr ? topic->pNextTopics.get() : nullptr);
    if (answers_.size() > kMaxAnswers) answers_.resize(kMaxAnswers);
    if (answers_.empty()) {
      ending_ = true;
      return;
    }
    SetSpeaker(1);
    BuildAnswers();
  }

  void BuildAnswers() {
    RemoveSprite(text_sprite_);
    ClearAnswers();
    if (balloon_ != nullptr) SpriteLayer_SetSpriteFrame(layer_, balloon_, 0);
    // Rows start at y 65 and step by row height plus 5: two 14-pixel rows sit at 65 and 84. A row
    // whose bottom passes 171 switches the balloon to frame 1. A failed render gets a 1 by 10
    // blank so rows, texts and answers_ stay index-aligned.
    int32_t y = 65;
    bool tall = false;
    for (const TopicMenuEntry& e : answers_) {
      const M_NPCTOPIC* t = e.Topic();
      const std::string text = t != nullptr && t->pMenuText != nullptr ? t->pMenuText.get() : e.name;
      Sprite* s = Render(text, BalloonWidth() - 20);
      if (s == nullptr) {
        s = new Sprite();
        Sprite_CreateBlank(s, 1, 10);
      }
      SpriteLayer_Attach(layer_, s, 12, y + 1, 20, 0, ALPHA_LAYER | ALPHA_AUTO, 0);
      Sprite_SetAlpha(s, 0);
      answer_sprites_.push_back(s);
      answer_y_.push_back(y);
      answer_texts_.push_back(text);
      if (y + 1 + s->frameHeight > 171) tall = true;
      y += s->frameHeight + 5;
    }
    if (tall && balloon_ != nullptr) SpriteLayer_SetSpriteFrame(layer_, balloon_, 1);
    selected_ = 0;
    // The bar is put on the first row at once, so IsBarInPlace holds straight away.
    if (bar_ != nullptr) {
      bar_->SetPosition(layer_->x + 10, layer_->y + answer_y_[0]);
      bar_->SetSize(204, answer_sprites_[0]->frameHeight + 4);
    }
  }

  void ClearAnswers() {
    for (Sprite* s : answer_sprites_) SpriteLayer_Remove(layer_, s);
    answer_sprites_.clear();
    answer_y_.clear();
    answer_texts_.clear();
    if (bar_ != nullptr) {
      bar_->SetPosition(0, 0);
      bar_->SetSize(0, 0);
    }
  }

  bool IsBarInPlace() const {
    // With no bar or no valid selection the bar counts as in place, so the arrow keys are not held
    // back.
    if (bar_ == nullptr || selected_ >= answer_sprites_.size()) return true;
    return bar_->y == layer_->y + answer_y_[selected_] && bar_->h == answer_sprites_[selected_]->frameHeight + 4;
  }

  void Choose() {
    if (selected_ >= answers_.size()) return;
    // The topic is read before ClearAnswers; a missing topic or character ends the talk. A topic
    // without a message shows no page, and the next Advance goes on to its actions or next topics.
    M_NPCTOPIC* topic = answers_[selected_].Topic();
    ClearAnswers();
    M_NPC* npc = Npc();
    if (topic == nullptr || npc == nullptr) {
      ending_ = true;
      return;
    }
    SetTopic(npc, topic);
    page_pos_ = 0;
    text_ = Talk_SubstituteName(topic->pMsg.get(), Talk_HeroName(world, ""));
    has_text_ = topic->pMsg != nullptr;
    SetSpeaker(0);
    if (has_text_) ShowSpeechPage();
  }

  void Advance() {
    M_NPCTOPIC* topic = Topic();
    // Pages come first while page_pos_ is not -1; then all actions are queued together and Update
    // runs them one per step; a topic without actions goes to its next topics.
    if (page_pos_ != -1 && has_text_) {
      ShowSpeechPage();
    } else if (topic == nullptr || topic->lActions.size() == 0) {
      ShowNextTopics();
    } else {
      for (size_t i = 0; i < topic->lActions.size(); ++i) GameScreen_QueueAction(game, &topic->lActions[i]);
      mode_ = TALK_ACTIONS;
    }
  }

  void BuildBalloon(int32_t x, int32_t y) {
    // Without an anchor the balloon points 32 pixels in front of the hero: hero at (200, 100) with
    // direction 20 gives (232, 100).
    if (x == 0 && y == 0 && hero != nullptr) {
      int32_t dx = 0, dy = 0;
      DirectionVector(hero->direction, &dx, &dy);
      x = hero->x + 32 * dx;
      y = hero->y + 32 * dy;
    }
    Scene* scene = game->scene;
    layer_ = new SpriteLayer();
    Scene_AddLayerAt(scene, layer_, 0, 0, scene->w, scene->h, kTalkZ);
    bar_ = new ShadeLayer();
    Scene_AddLayerAt(scene, bar_, 0, 0, 0, 0, kBarZ);
    ShadeLayer_SetColour(bar_, 0x8200);
    ShadeLayer_SetDarkness(bar_, 16);
    balloon_ = SpriteLayer_AddSprite(layer_, u"talk/talkbg.spr", 0, 0, 0, 0, 0, 0);
    Sprite_MakeDefinitionUnique(balloon_);
    const int32_t w = balloon_->frameWidth, h = balloon_->frameHeight;
    const int32_t W = scene->w, H = scene->h;
    const int32_t sx = x - (game->ground_layer != nullptr ? game->ground_layer->scrollX : 0);
    const int32_t sy = y - (game->ground_layer != nullptr ? game->ground_layer->scrollY : 0);
    const int32_t centre = (W - w) / 2;
    // In the upper half the balloon goes below the point (top sy + 50, at most H - h + 35) with
    // the tail at y 32; in the lower half above it (top sy - h + 25, at least 43) with the tail at
    // y 166.
    const bool upper = sy < H / 2;
    int32_t top = upper ? std::min(H - h + 35, sy + 50) : std::max(43, sy - h + 25);
    if (upper && top < 0) top = 0;
    // The balloon is centred unless the point is more than 25 pixels inside either edge of it.
    // With W 320 and w 224 the centre is 48: sx 40 gives left 15 and tail offset 25; sx 300 gives
    // left 86 and the offset clamps to 199.
    int32_t left = centre;
    if (sx < centre + 25) left = std::max(10, sx - 25);
    else if (sx > centre + w - 25) left = std::min(W - w - 10, sx + centre - w + 25);
    const int32_t t = std::clamp(sx - left, 25, std::max(25, w - 25));
    tail_ = upper ? SpriteLayer_AddSprite(layer_, u"talk/talkbg2b.spr", t + 10, 32, 1, 0, 0, 0)
                  : SpriteLayer_AddSprite(layer_, u"talk/talkbg2.spr", t + 10, 166, 1, 0, 0, 0);
    // The layer is lifted 44 pixels above top when there is room, and the balloon is drawn 24
    // pixels down inside it.
    layer_->SetPosition(left, top > 44 ? top - 44 : top);
    Sprite_SetPos(balloon_, 0, 24, 0);
    Sprite_SetAlpha(balloon_, 0);
    balloon_left_ = left;
    balloon_top_ = top;
    tail_upper_ = upper;
  }

  void BuildPortrait() {
    // The old group is removed and the portrait rebuilt from parts_ through a scratch record, so a
    // part change shows at once.
    if (portrait_ != nullptr) {
      SpriteLayer_RemoveGroup(layer_, portrait_);
      portrait_ = nullptr;
    }
    M_NPC face;
    face.Extra = parts_[0];
    face.Hair = parts_[1];
    face.Clothes = parts_[2];
    face.Nose = parts_[3];
    face.Mouth = parts_[4];
    face.Eyebrows = parts_[5];
    face.Eyes = parts_[6];
    face.Tatoo = parts_[7];
    face.Head = parts_[8];
    portrait_ = BuildNpcHeadPortrait(nullptr, layer_, 7, 0, &face);
    if (portrait_ != nullptr) {
      SpriteGroup_RemoveFlags(portrait_, ALPHA_AUTO);
      SpriteGroup_AddFlags(portrait_, ALPHA_LAYER);
      SpriteGroup_SetAlpha(portrait_, 0);
    }
  }

  // The sprites belong to the layer and go with it, so their pointers are only nulled.
  void Release() {
    answers_.clear();
    answer_sprites_.clear();
    answer_y_.clear();
    answer_texts_.clear();
    if (portrait_ != nullptr && layer_ != nullptr) SpriteLayer_RemoveGroup(layer_, portrait_);
    portrait_ = nullptr;
    delete bar_;
    bar_ = nullptr;
    delete layer_;
    layer_ = nullptr;
    balloon_ = tail_ = face_ = text_sprite_ = name_sprite_ = nullptr;
    text_.clear();
    page_.clear();
    topic_index_ = -1;
    mode_ = TALK_SPEAKS;
    ending_ = delay_ = false;
  }

  int32_t balloon_left_ = 0, balloon_top_ = 0;
  bool tail_upper_ = false;
  SpriteLayer* layer_ = nullptr;
  ShadeLayer* bar_ = nullptr;
  Sprite* balloon_ = nullptr;
  Sprite* tail_ = nullptr;
  bool ending_ = false;
  bool fresh_ = true;
  // delay_ adds one step between the end of the fade-out and the switch to walking.
  bool delay_ = false;
  int32_t page_pos_ = 0;
  std::string text_;
  bool has_text_ = false;
  Sprite* face_ = nullptr;
  Sprite* text_sprite_ = nullptr;
  Sprite* name_sprite_ = nullptr;
  SpriteGroup* portrait_ = nullptr;
  std::vector<Sprite*> answer_sprites_;
  std::vector<int32_t> answer_y_;
  std::vector<TopicMenuEntry> answers_;
  std::vector<uint8_t> parts_ = std::vector<uint8_t>(9, 0);
  // The character is kept by uid and the topic by index so both can be looked up again after
  // records change.
  uint32_t npc_uid_ = 0;
  int32_t topic_index_ = -1;
};

TalkingState* TalkOf(GameScreen* game) {
  return game != nullptr ? dynamic_cast<TalkingState*>(Screen_FindState(game, "Talking")) : nullptr;
}

}  // namespace

void Overlay_KeepFadeNotice(GameScreen* game, int32_t notice, intptr_t code, intptr_t a, intptr_t b) {
  // Only one notice is kept; a newer qualifying one replaces it, and any other notice is dropped.
  if (game == nullptr || notice != FADE_NOTICE_OUT || (code != 1 && code != 4)) return;
  game->kept_notice = GameScreen::KeptNotice{true, notice, static_cast<int32_t>(code), a, b};
}

bool TalkingState_IsSuspended(GameScreen* game) {
  const TalkingState* t = TalkOf(game);
  return t != nullptr && t->Suspended();
}

TalkView TalkingState_View(GameScreen* game) {
  const TalkingState* t = TalkOf(game);
  return t != nullptr ? t->View() : TalkView{};
}

void TalkingState_EndSuspended(GameScreen* game) {
  TalkingState* t = TalkOf(game);
  if (t == nullptr || !t->Suspended()) return;
  t->EndSuspended();
  GameScreen_ClearActions(game);
}

GameState* CreateTalkingState(GameScreen*) { return new TalkingState(); }
