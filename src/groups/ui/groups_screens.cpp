/*
 * Ties each route of the groups area to a factory that builds its widget from the app context and
 * the route's arguments. The factories run when a screen is opened, not at registration, so what
 * they read from the session is current at that moment. None of them passes a parent, which leaves
 * placing and owning the widget to whoever called the factory.
 */
#include "groups/ui/groups_screens.h"

#include "conversation/conversation_routes.h"
#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "groups/groups_routes.h"
#include "groups/ui/create_group_dialog.h"
#include "groups/ui/group_audit_log_screen.h"
#include "groups/ui/group_roles_screen.h"
#include "groups/ui/group_settings_screen.h"
#include "groups/ui/join_by_code_dialog.h"
#include "groups/ui/join_group_dialog.h"
#include "home/home_routes.h"

void registerGroupsScreens(ScreenRegistry &screens)
{
    screens.add<GroupSettingsRoute>(
        [](AppContext &context, const GroupSettingsScreenArguments &arguments) -> QWidget * {
            // With no user id in the session the page gets 0 as its own id, so 0 here means that
            // nobody is signed in.
            return new GroupSettingsScreen(context, arguments, context.session().myId.value_or(0));
        });
    screens.add<CreateGroupDialogRoute>(
        [](AppContext &context, const CreateGroupDialogArguments &arguments) -> QWidget * {
            return new CreateGroupDialog(context, arguments, context.session().myId.value_or(0));
        });
    screens.add<JoinByCodeDialogRoute>([](AppContext &context, const JoinByCodeDialogArguments &arguments) -> QWidget * {
        return new JoinByCodeDialog(context, arguments);
    });
    // The context goes unnamed because this dialog works from its arguments alone; the join itself
    // is a callback inside them.
    screens.add<JoinGroupDialogRoute>([](AppContext &, const JoinGroupDialogArguments &arguments) -> QWidget * {
        return new JoinGroupDialog(arguments);
    });
    screens.add<GroupAuditLogRoute>([](AppContext &context, const GroupSheetArguments &arguments) -> QWidget * {
        return new GroupAuditLogScreen(context, arguments);
    });
    screens.add<GroupRolesRoute>([](AppContext &context, const GroupSheetArguments &arguments) -> QWidget * {
        return new GroupRolesScreen(context, arguments);
    });
}
