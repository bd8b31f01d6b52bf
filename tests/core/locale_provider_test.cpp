/*
 * Pins down the built-in table of interface texts and the provider that looks texts up in it. The
 * table tests hold the parsed table against the lists at the top: the full key order, some rows in
 * all four languages and a set of Russian strings. The provider tests switch the language and
 * follow the fallback path, from the current language's text to the Russian one and then to the
 * key itself. One of them parses a small table of its own to reach empty, short and repeated rows,
 * and the last builds two contexts in turn to show that the chosen language ends with its context.
 */
#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

// Every key of the table, in the order the table must keep.
const QStringList kKeys = { "cancel", "ok", "delete", "save", "edit", "back", "error", "success", "loading",
    "fill_fields", "login", "register", "username_label", "password_label", "sign_in", "sign_up",
    "no_account", "has_account", "auth_success", "auth_error", "no_connection", "settings", "personal_data",
    "name", "handle", "bio", "status_text", "save_changes", "appearance", "dark_theme", "text_size",
    "accent_color", "chat_bg", "custom_bg", "selected", "not_selected", "privacy", "logout", "delete_account",
    "delete_account_prompt", "delete_account_desc", "delete_forever", "language", "select_language",
    "install_pwa", "install_pwa_desc", "profile_saved", "image_deleted", "delete_error", "profile_avatar",
    "profile_banner", "choose_gallery", "who_sees_data", "phone_number", "last_seen", "calls_and_msgs",
    "calls_permission", "everyone", "my_contacts", "nobody", "app_lock", "app_lock_biometric",
    "app_lock_desc", "pin_setup", "enter_pin", "enter_4_digits", "wrong_pin", "biometrics", "app_locked",
    "unlock", "too_many_attempts", "profile", "about_me", "media", "files", "send_message", "link_copied",
    "no_bio", "incoming_video", "incoming_audio", "accept", "decline", "in_call", "calling", "mic", "camera",
    "flip_camera", "screen_share", "stop_screen_share", "call_cancelled", "call_ended", "duration",
    "missed_call", "reply", "editing", "message_hint", "recording_audio", "forward", "copy_text",
    "clear_history", "block", "user_blocked", "favorite", "online", "recently", "typing", "participant",
    "video_message", "voice_message", "file", "send_file", "gallery", "location", "soon", "stickers",
    "animations", "my_stickers", "add_sticker", "no_stickers", "search_gif", "no_gifs", "gifs",
    "create_group", "group_name", "example_team", "members", "create", "add_members", "leave_group",
    "leave_group_confirm", "leave", "group_settings", "group_chat", "user", "chats", "groups",
    "search_chat_contacts", "no_chats_found", "no_groups", "pin_chat", "unpin_chat", "create_topic",
    "topic_name", "topic_name_hint", "delete_topic_prompt", "delete_topic_desc", "general_chat",
    "ai_summary_title", "ai_summarize_btn", "ai_analyzing", "ai_ask_helper", "ai_search_title",
    "ai_search_hint", "ai_searching", "ai_answer", "user_restricted_access", "blocked_by_me",
    "only_admins_send", "pinned_messages", "pinned_message_title", "member_role_updated",
    "mute_duration_prompt", "mute_15m", "mute_1h", "mute_24h", "unmute", "no_available_users",
    "members_added_success", "invite_link", "link_copied_clipboard", "slow_mode", "delete_group_title",
    "delete_group_desc", "exclude_member", "exclude_confirm", "exclude", "channel_invite_link", "owner_role",
    "admin_role", "member_role", "delete_group_btn", "leave_group_btn", "images_and_videos",
    "no_media_shared", "files_and_docs", "no_docs_shared", "change_password_title", "old_password",
    "new_password", "password_changed", "status_muted", "my_invite_link", "set_handle_first",
    "general_data_header", "ai_settings_twin", "active_sessions", "security_privacy_header",
    "forgot_password", "attempts_left", "try_again_in", "recovery_title", "recovery_desc",
    "recovery_key_hint", "recovery_key_placeholder", "recover_btn", "recovery_success", "recovery_error",
    "recovery_methods", "recovery_setup_desc", "create_master_key", "your_seed_phrase", "write_down_seed",
    "social_recovery", "social_recovery_desc", "file_recovery", "file_recovery_desc", "desktop_header",
    "send_with_enter", "send_with_enter_desc", "swap_panels", "swap_panels_desc", "reset_panels",
    "reset_panels_success", "data_management", "data_management_desc", "db_size", "cache_size", "total_size",
    "auto_cleanup", "auto_cleanup_desc", "clear_cache_btn", "clear_db_btn", "clear_db_warning", "seed_unavailable_for_key",
    "key_file_guard_note", "cloud_guard_note", "friend_parts_guard_note",
    "e2e_peer_key", "e2e_own_key", "e2e_compare_hint", "security" };

// One expected row, filled by position in the order key, ru, en, uz, tj. All members have the same
// type, so two swapped cells still compile and show up only as a failed comparison. The texts are
// UTF-8 bytes and are turned into QString where they are compared.
struct FourTexts
{
    const char *key;
    const char *ru;
    const char *en;
    const char *uz;
    const char *tj;
};

// Rows whose four texts are fixed, cells in another language included.
const FourTexts kFixedRows[] = {
    { "cancel", "Отмена", "Cancel", "Bekor qilish", "Бекор кардан" },
    { "ok", "ОК", "OK", "OK", "ОК" },
    { "error", "Ошибка", "Error", "Xato", "Хатогӣ" },
    { "fill_fields", "Пожалуйста, заполните все поля", "Please fill in all fields",
        "Iltimos, barcha maydonlarni to'ldiring", "Лутфан, ҳамаи майдонҳоро пур кунед" },
    { "no_connection", "Нет связи с сервером", "No connection to server", "Server bilan aloqa yo'q",
        "Алоқа бо сервер нест" },
    { "handle", "Уникальный @handle", "Unique @handle", "Noyob @handle", "Уникальный @handle" },
    { "language", "Язык (Language)", "Language", "Til (Language)", "Забон" },
    { "install_pwa_desc", "Velmora как отдельное приложение", "Install Velmora as a standalone app",
        "Velmora alohida ilova sifatida", "Насби Velmora ҳамчун барномаи алоҳида" },
    { "favorite", "Избранное", "Saved Messages", "Saqlangan xabarlar", "Паёмҳои захирашуда" },
    { "online", "В сети", "Online", "Tarmoqda", "Дар шабака" },
    { "recently", "Был(а) недавно", "Last seen recently", "Yaqinda tarmoqda edi",
        "Ба наздикӣ дар шабака буд" },
    { "typing", "Печатает...", "Typing...", "Yozmoqda...", "Навишта истодааст..." },
    { "video_message", "Video message", "Video message", "Video xabar", "Паёми видеоӣ" },
    { "leave_group_confirm", "Вы уверены, что хотите выйти из {group_name}?",
        "Are you sure you want to leave {group_name}?", "{group_name} guruhidan chiqishni xohlaysizmi?",
        "Шумо мутмаин ҳастед, ки аз {group_name} мебароед?" },
    { "attempts_left", "Осталось попыток", "Attempts left", "Urinishlar qoldi", "Кӯшишҳои боқимонда" },
    { "try_again_in", "Повторите через", "Try again in", "Qayta urinish", "Такрор кунед пас аз" },
    { "file_recovery_desc", "Скачать зашифрованный .qkey файл с PIN-кодом",
        "Download an encrypted .qkey file with a PIN", "PIN kodli shifrlangan .qkey faylini yuklab olish",
        "Нусхаи калиди шифршударо ба файл бор кунед" },
    { "desktop_header", "Интерфейс под ПК", "Desktop Controls", "Desktop Controls", "Танзимоти мизи корӣ" },
    { "send_with_enter", "Отправка по нажатию Enter", "Send with Enter key", "Send with Enter key",
        "Фиристодан бо тугмаи Enter" },
    { "send_with_enter_desc", "Enter отправляет сообщение, Ctrl+Enter переносит строку",
        "Enter sends message, Ctrl+Enter inserts a newline",
        "Enter sends message, Ctrl+Enter inserts a newline",
        "Enter паёмро мефиристад, Ctrl+Enter сатри навро мегузорад" },
    { "swap_panels", "Панели справа (Зеркальный режим)", "Swap Sidebars to Right", "Swap Sidebars to Right",
        "Иваз кардани панелҳо ба рост" },
    { "swap_panels_desc", "Поменять местами список чатов и окно диалога",
        "Swap the chat list and conversation window sides",
        "Swap the chat list and conversation window sides",
        "Иваз кардани ҷои рӯйхати чатҳо ва равзанаи муколама" },
    { "reset_panels", "Сбросить размеры панелей", "Reset Panel Sizes", "Reset Panel Sizes",
        "Барқарор кардани андозаи панелҳо" },
    { "reset_panels_success", "Размеры панелей успешно сброшены.", "Panel sizes restored to defaults",
        "Panel sizes restored to defaults", "Андозаи панелҳо бомуваффақият барқарор карда шуд." },
};

// Russian texts that screens show through the lookup and quote verbatim.
const std::pair<const char *, const char *> kQuotedRussian[] = {
    { "add_members", "Добавить участников" },
    { "admin_role", "Администратор" },
    { "bio", "О себе" },
    { "cancel", "Отмена" },
    { "chats", "Чаты" },
    { "create", "Создать" },
    { "create_group", "Создать группу" },
    { "create_topic", "Создать тему" },
    { "delete", "Удалить" },
    { "delete_group_btn", "УДАЛИТЬ ГРУППУ" },
    { "delete_group_desc", "Это действие необратимо. Все сообщения и данные будут безвозвратно удалены." },
    { "delete_group_title", "Удалить группу?" },
    { "delete_topic_desc", "Вы действительно хотите удалить эту тему и все сообщения внутри неё?" },
    { "delete_topic_prompt", "Удалить тему?" },
    { "error", "Ошибка" },
    { "example_team", "Например, Моя команда" },
    { "exclude", "Исключить" },
    { "exclude_confirm", "Вы уверены, что хотите исключить этого участника?" },
    { "exclude_member", "Исключить участника?" },
    { "favorite", "Избранное" },
    { "file", "Файл" },
    { "files_and_docs", "ФАЙЛЫ И ДОКУМЕНТЫ" },
    { "group_chat", "Групповой чат" },
    { "group_name", "Название группы" },
    { "group_settings", "Настройки группы" },
    { "groups", "Группы" },
    { "handle", "Уникальный @handle" },
    { "images_and_videos", "ИЗОБРАЖЕНИЯ И ВИДЕО" },
    { "invite_link", "Ссылка-приглашение" },
    { "leave", "Выйти" },
    { "leave_group", "Покинуть группу?" },
    { "leave_group_btn", "ПОКИНУТЬ ГРУППУ" },
    { "leave_group_confirm", "Вы уверены, что хотите выйти из {group_name}?" },
    { "link_copied_clipboard", "Ссылка скопирована в буфер обмена" },
    { "media", "Медиа" },
    { "member_role", "Участник" },
    { "member_role_updated", "Роль успешно обновлена" },
    { "members", "Участники" },
    { "members_added_success", "Участники успешно добавлены" },
    { "message_hint", "Сообщение..." },
    { "mute_15m", "15 Минут" },
    { "mute_1h", "1 Час" },
    { "mute_24h", "24 Часа" },
    { "mute_duration_prompt", "Выберите длительность глушения для данного участника:" },
    { "no_available_users", "Нет доступных пользователей" },
    { "no_connection", "Нет связи с сервером" },
    { "no_docs_shared", "В этой группе еще не делились документами" },
    { "no_groups", "У вас пока нет групп" },
    { "no_media_shared", "В этой группе еще не делились медиа-файлами" },
    { "only_admins_send", "Только администраторы могут отправлять сообщения" },
    { "owner_role", "Владелец" },
    { "pin_chat", "Закрепить чат" },
    { "reset_panels_success", "Размеры панелей успешно сброшены." },
    { "save_changes", "Сохранить изменения" },
    { "search_chat_contacts", "Поиск чатов и контактов..." },
    { "settings", "Настройки" },
    { "slow_mode", "Медленный режим отправки" },
    { "status_muted", "Пользователь заглушен" },
    { "success", "Успешно" },
    { "topic_name", "Название темы" },
    { "topic_name_hint", "Например: Важное, Обсуждения..." },
    { "unmute", "Размутить" },
    { "user_blocked", "Пользователь заблокирован" },
    { "reply", "Ответить" },
    { "editing", "Редактирование" },
    { "recording_audio", "Запись аудио..." },
};

// Looks up the raw cell, without the provider's fallback to Russian or to the key. A missing
// language or key gives an empty string, so a gap in the table cannot hide behind a fallback text.
QString textOf(const LocaleProvider::Table &table, const QString &language, const QString &key)
{
    return table.texts.value(language).value(key);
}

// Runs the action and returns how often changed was emitted meanwhile. The slot runs directly
// inside the emission, so what is counted are signals sent before action() returns.
int countChanges(LocaleProvider &provider, const std::function<void()> &action)
{
    int changes = 0;
    const auto connection = QObject::connect(&provider, &LocaleProvider::changed, [&changes] { ++changes; });
    action();
    // The lambda holds a reference to the local counter. The provider outlives this call, so a
    // connection left in place would write to a dead variable at the next language change.
    QObject::disconnect(connection);
    return changes;
}

} // namespace

// Compares the whole shape of the table: languages, keys and their order, and one usable text for
// each pair of the two. A new key has to be added to kKeys at the same position as in the table,
// and the count below raised with it.
TEST(UiTextTable, HoldsEveryKeyInEveryLanguageInTableOrder)
{
    const LocaleProvider::Table &table = LocaleProvider::builtInTable();
    EXPECT_EQ(table.languages, (QStringList { "ru", "en", "uz", "tj" }));
    // The provider's own list of codes must match the table's columns in order as well, since the
    // loops in these tests walk that list and not the table's.
    EXPECT_EQ(table.languages, LocaleProvider::languageCodes());
    // The number is fixed apart from the table, so a key dropped from both the table and kKeys
    // still fails. ASSERT stops here, as the checks below would only repeat the same mismatch many
    // times over.
    ASSERT_EQ(kKeys.size(), 241);
    EXPECT_EQ(table.keys, kKeys);

    for (const QString &language : LocaleProvider::languageCodes()) {
        // Together with the non-empty check on each key, an equal size means that a language has
        // neither a gap nor an additional text.
        EXPECT_EQ(table.texts.value(language).size(), kKeys.size()) << language.toStdString();
        for (const QString &key : kKeys) {
            const QString text = textOf(table, language, key);
            // Adds the language and key to the failure messages of this round, for instance "tj
            // cancel"; the checks below carry no message of their own.
            SCOPED_TRACE(language.toStdString() + " " + key.toStdString());
            EXPECT_FALSE(text.isEmpty());
            // Blanks around a text would show on screen. trimmed() also strips a carriage return,
            // so a line ending left on the last cell of a row is caught here.
            EXPECT_EQ(text, text.trimmed());
            // "{group_name}" is the one placeholder screens fill in.
            QString rest = text;
            // remove() takes out each occurrence, so any brace still there belongs to a misspelt
            // or unknown placeholder. A text with "{group}" would keep both its braces and fail.
            rest.remove(QStringLiteral("{group_name}"));
            EXPECT_FALSE(rest.contains(QLatin1Char('{')) || rest.contains(QLatin1Char('}')));
        }
        // The loop above accepts a text without the placeholder; this row needs it in each
        // language, or the group's name would be missing from the question.
        EXPECT_TRUE(textOf(table, language, "leave_group_confirm").contains("{group_name}"));
    }
}

// Compares cells with texts written out in this file. Some keys, such as "cancel", "error" and
// "favorite", stand in both lists, so rewording their Russian text means changing the table and
// both lists together.
TEST(UiTextTable, KeepsTheFixedRowsExactly)
{
    const LocaleProvider::Table &table = LocaleProvider::builtInTable();
    for (const FourTexts &row : kFixedRows) {
        // Names the row, because four comparisons share one key and none of them prints it. The
        // failing line then tells the language.
        SCOPED_TRACE(row.key);
        EXPECT_EQ(textOf(table, "ru", row.key), QString::fromUtf8(row.ru));
        EXPECT_EQ(textOf(table, "en", row.key), QString::fromUtf8(row.en));
        EXPECT_EQ(textOf(table, "uz", row.key), QString::fromUtf8(row.uz));
        EXPECT_EQ(textOf(table, "tj", row.key), QString::fromUtf8(row.tj));
    }
    // These rows are checked in Russian alone; their other languages are covered here only if the
    // key is also in kFixedRows.
    for (const auto &[key, russian] : kQuotedRussian)
        EXPECT_EQ(textOf(table, "ru", key), QString::fromUtf8(russian)) << key;
}

// Compares two cells of the same row with each other instead of with a quoted text. Where no other
// list fixes the words, a row may be reworded as long as both cells change together.
TEST(UiTextTable, RepeatsAnotherLanguageWhereTheTableReadsSo)
{
    // Reads as: the text of key in language equals its text in sameAs. For "desktop_header" the uz
    // cell has to repeat the en cell.
    struct Repeat
    {
        const char *key;
        const char *language;
        const char *sameAs;
    };
    const Repeat repeats[] = {
        { "ok", "tj", "ru" },
        { "handle", "tj", "ru" },
        { "video_message", "ru", "en" },
        { "desktop_header", "uz", "en" },
        { "send_with_enter_desc", "uz", "en" },
        { "reset_panels_success", "uz", "en" },
        // Loanwords spelled alike in the two Cyrillic columns.
        { "username_label", "tj", "ru" },
        { "status_text", "tj", "ru" },
        { "media", "tj", "ru" },
        { "camera", "tj", "ru" },
        { "screen_share", "tj", "ru" },
        { "file", "tj", "ru" },
        { "gallery", "tj", "ru" },
        { "stickers", "tj", "ru" },
        { "gifs", "tj", "ru" },
        { "admin_role", "tj", "ru" },
    };
    const LocaleProvider::Table &table = LocaleProvider::builtInTable();
    for (const Repeat &r : repeats)
        EXPECT_EQ(textOf(table, r.language, r.key), textOf(table, r.sameAs, r.key)) << r.key;
    // Cyrillic "ОК", not the Latin letters of the other two columns.
    EXPECT_EQ(textOf(table, "ru", "ok"), QStringLiteral("\u041E\u041A"));
}

// Walks one provider through all four languages. It starts in Russian without a call to
// setLanguage, and a lookup after each switch shows that the new language is used at once.
TEST(LocaleProvider, TranslatesInTheCurrentLanguageAndNotifies)
{
    // Built without a table of its own, the provider answers from the built-in texts.
    LocaleProvider provider;
    EXPECT_EQ(provider.language(), QStringLiteral("ru"));
    EXPECT_EQ(provider.translate("cancel"), QStringLiteral("Отмена"));

    // One switch must give exactly one signal: none would leave shown texts in the old language,
    // two would make listeners refresh twice.
    EXPECT_EQ(countChanges(provider, [&] { provider.setLanguage("uz"); }), 1);
    EXPECT_EQ(provider.language(), QStringLiteral("uz"));
    EXPECT_EQ(provider.translate("cancel"), QStringLiteral("Bekor qilish"));

    EXPECT_EQ(countChanges(provider, [&] { provider.setLanguage("en"); }), 1);
    EXPECT_EQ(provider.translate("cancel"), QStringLiteral("Cancel"));

    provider.setLanguage("tj");
    EXPECT_EQ(provider.translate("typing"), QStringLiteral("Навишта истодааст..."));
}

// An unknown key has no Russian text either, so the lookup runs through the whole fallback and
// ends at the key. The loop shows that this holds whatever language is set.
TEST(LocaleProvider, GivesAnUnknownKeyBackInEveryLanguage)
{
    LocaleProvider provider;
    for (const QString &language : LocaleProvider::languageCodes()) {
        provider.setLanguage(language);
        EXPECT_EQ(provider.translate("no_such_key"), QStringLiteral("no_such_key"));
        // An empty key follows the same rule and gives an empty text. QString compares null and
        // empty as equal, so either result passes.
        EXPECT_EQ(provider.translate(""), QString());
    }
}

// An unsupported code is not ignored, which would keep the current language, but switches to
// Russian. Codes are matched by case, so "EN" is as unknown as "de".
TEST(LocaleProvider, ShowsRussianForACodeThatIsNoLanguage)
{
    LocaleProvider provider;
    for (const char *code : { "de", "EN", "" }) {
        // Each round starts from English again. Without this the second code would meet a provider
        // already in Russian, and the counted signal would no longer stand for a change from en to
        // ru.
        provider.setLanguage("en");
        EXPECT_EQ(countChanges(provider, [&] { provider.setLanguage(code); }), 1) << code;
        // language() reports the language really in use, not the code that was asked for.
        EXPECT_EQ(provider.language(), QStringLiteral("ru")) << code;
    }
    const LocaleProvider::Table &table = LocaleProvider::builtInTable();
    // The provider is still in Russian after the last bad code. Going through each key shows that
    // the lookups follow the reported language and not just the code returned by language().
    for (const QString &key : table.keys)
        EXPECT_EQ(provider.translate(key), textOf(table, "ru", key)) << key.toStdString();
}

// Uses a small table because the built-in one has no empty cells and so never reaches the fallback
// to Russian for a known key.
TEST(LocaleProvider, FallsBackToRussianThenToTheKey)
{
    // The header ends in CRLF and the rows in LF, and both must parse. The rows stand for a text
    // missing in uz and tj, a text without Russian, a row with three cells instead of five, and a
    // key that comes twice.
    const LocaleProvider::Table table = LocaleProvider::parseTable("key\tru\ten\tuz\ttj\r\n"
                                                                   "both\tОба\tBoth\t\t\n"
                                                                   "only_en\t\tOnly English\t\t\n"
                                                                   "short_row\tкоротко\tshort\n"
                                                                   "both\tповтор\tagain\t\t\n");
    // The short row is dropped whole, even though its Russian and English cells are filled. The
    // repeated key is listed once, and a row without a Russian text is still kept.
    EXPECT_EQ(table.keys, (QStringList { "both", "only_en" }));

    LocaleProvider provider(table);
    provider.setLanguage("en");
    // The first row of a repeated key wins: the later one would have given "again".
    EXPECT_EQ(provider.translate("both"), QStringLiteral("Both"));
    EXPECT_EQ(provider.translate("only_en"), QStringLiteral("Only English"));
    // The dropped row left nothing behind, so its key is treated like any unknown one, although
    // the row had an English text.
    EXPECT_EQ(provider.translate("short_row"), QStringLiteral("short_row"));

    provider.setLanguage("uz");
    // The uz cell is empty, so the lookup goes on to Russian.
    EXPECT_EQ(provider.translate("both"), QStringLiteral("Оба"));
    // Both uz and ru are empty here. The filled English cell is not consulted, so the key itself
    // is shown: the fallback has one step through Russian and does not search the other languages.
    EXPECT_EQ(provider.translate("only_en"), QStringLiteral("only_en"));

    // A table without a header row is no table: every lookup shows its key.
    LocaleProvider headless(LocaleProvider::parseTable("cancel\tОтмена\tCancel\n"));
    EXPECT_EQ(headless.translate("cancel"), QStringLiteral("cancel"));
}

// Stands in for two runs of the application: one context is used and destroyed, then a second one
// is built the same way.
TEST(LocaleProvider, EveryStartBeginsInRussian)
{
    // Each context gets stores that live in memory, so the test touches no settings of the machine
    // it runs on. The unique_ptr arguments hand their ownership to the context.
    auto makeContext = [] {
        return std::make_unique<AppContext>(ServerConfig::forOrigin(QUrl("http://127.0.0.1:1")),
            std::make_unique<MemoryPreferences>(), std::make_unique<MemorySecureStore>());
    };
    auto first = makeContext();
    // The provider belongs to the context and is reached through it, as the rest of the
    // application would do. The English lookup proves that the switch took effect, so the Russian
    // answer further down is not just a setting that never changed.
    first->locale().setLanguage("en");
    EXPECT_EQ(first->locale().translate("error"), QStringLiteral("Error"));
    // Destroys the first context before the next exists, in the order of a real restart.
    first.reset();

    // The language is not stored: the next run's context speaks Russian again.
    auto next = makeContext();
    EXPECT_EQ(next->locale().language(), QStringLiteral("ru"));
    EXPECT_EQ(next->locale().translate("error"), QStringLiteral("Ошибка"));
}
