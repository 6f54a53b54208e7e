-- Events and text lookups the shell forwards to the game.
local ILRMainCall = Class("OrnHot.ILRMainCall")

-- The sample's texts per language; the lobby's toggle switches between them while the game runs.
local texts = {
  en = {
    title = "Orn Demo",
    start = "Start",
    loading = "Loading...",
    welcome = "Welcome back, adventurer",
    items = "Items of the configuration database",
    login = "Signing in with the publisher...",
    entered = "Signed in: role submitted",
    english = "English",
    japanese = "日本語",
    gold = "G",
    gems = "Gems",
    weapon = "weapon", starter = "starter", armour = "armour", consumable = "consumable", stack = "stack",
    hint = "Drag the stick to walk",
  },
  ja = {
    title = "Orn デモ",
    start = "スタート",
    loading = "読み込み中…",
    welcome = "おかえりなさい、冒険者",
    items = "設定データベースのアイテム",
    login = "パブリッシャーにサインイン中…",
    entered = "サインイン完了：ロール送信済み",
    english = "English",
    japanese = "日本語",
    gold = "G",
    gems = "ジェム",
    weapon = "武器", starter = "初期装備", armour = "防具", consumable = "消耗品", stack = "スタック",
    hint = "スティックで移動",
  },
}

ILRMainCall.language = "en"

function ILRMainCall.SetLanguage(language)
  assert(texts[language], "no texts for the language " .. tostring(language))
  ILRMainCall.language = language
end

-- kind is -1 from the localised widgets; a missing key shows the key itself, never nothing.
function ILRMainCall.GetLang(key, kind)
  return texts[ILRMainCall.language][key] or key
end

function ILRMainCall.OnApplicationFocus(hasFocus)
  OrnHot.CLog.Log("focus", hasFocus)
end

function ILRMainCall.OnApplicationQuit()
  OrnHot.CLog.Log("quit after", OrnHot.Main.frames, "frames")
end
