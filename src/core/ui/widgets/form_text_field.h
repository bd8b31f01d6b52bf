#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

// A Material 3 outlined text field of a form: the label rests inside the
// outline while the field is empty and unfocused and sits on the outline
// otherwise; a validator's message shows under the field in the error colour
// until the next validation or reset. A trailing widget (an eye or a refresh
// button) sits at the end of the box.
class FormTextField : public QWidget
{
    Q_OBJECT
public:
    // The message to show, or the empty text when the text is acceptable.
    using Validator = std::function<QString(const QString &text)>;

    explicit FormTextField(QWidget *parent = nullptr);

    QLineEdit *editor() const { return m_editor; }
    QString text() const;
    void setText(const QString &text);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    void setLeadingIcon(char16_t codePoint);
    void setTrailingWidget(QWidget *widget);
    void setValidator(Validator validator) { m_validator = std::move(validator); }

    // Runs the validator and shows its message; true when the text passes.
    bool validate();
    // Removes the message.
    void reset();
    QString errorText() const;

    static constexpr int kBoxHeight = 56;
    // Above the box: room for the upper half of the floating label.
    static constexpr int kLabelRoom = 8;

signals:
    // Return or Enter in the field.
    void submitted();

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    class Box;
    Box *m_box;
    QLineEdit *m_editor;
    QLabel *m_error;
    QString m_label;
    Validator m_validator;
};
