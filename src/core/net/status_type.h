#pragma once

// Why the status screen is shown, in this order.
enum class StatusType {
    banned,
    maintenance,
    updateRequired,
};
