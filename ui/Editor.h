#pragma once
// The editor framework of the front panel. Every screen is an editor: it paints one area
// of the LCD, is active while on show, and belongs to a host that decides when it is
// drawn and through which it reaches the controller's shared data and named values.
// EditorStack is a host that keeps its editors on a stack: only the top one is active.
#include "ui/ModelDriver.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ControllerData;

// Named values of a screen: text key to 32-bit float, ordered by name.
using Variables = std::map<std::string, float>;

class IEditor {
public:
    class IEditorHost {
    public:
        virtual ~IEditorHost() {}
        virtual void OnEditorCreated(IEditor* editor) = 0;
        virtual void OnDrawEditor(IEditor* editor) = 0;
        virtual Variables& GetVariables() = 0;
        virtual ControllerData& GetControllerData() = 0;
    };

    virtual ~IEditor() {}
    virtual void Draw() = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
};

class Editor : public IEditor, public ModelDriver::IListener {
public:
    explicit Editor(IEditor::IEditorHost* host)
        : host(host)
    {
    }
    // Marks an active editor inactive without running the concrete deactivation hook:
    // owners deactivate an editor before deleting it.
    ~Editor() override { active = 0; }

    void Activate() override;
    void Deactivate() override;
    virtual void OnMenuTimeoutChanged(int) {}
    virtual void ActivateEditor() {}
    virtual void DeactivateEditor() {}

    bool IsActive() const { return active != 0; }

protected:
    IEditor::IEditorHost* const host;
    std::uint32_t active = 0;
};

class EditorStack : public IEditor::IEditorHost {
public:
    explicit EditorStack(ControllerData& data);
    ~EditorStack() override;
    EditorStack(const EditorStack&) = delete;
    EditorStack& operator=(const EditorStack&) = delete;

    // Deactivates the old top, pushes (and owns) the editor, activates it when the stack
    // is active. Draws nothing.
    void OnEditorCreated(IEditor* editor) override;
    // Draws the editor only when the stack is active and it is the top one.
    void OnDrawEditor(IEditor* editor) override;
    Variables& GetVariables() override { return variables; }
    ControllerData& GetControllerData() override { return controllerData; }

    void PopEditor();
    void ClearEditorList();
    void DrawTopEditor();
    void Activate();
    void Deactivate();

    bool IsActive() const { return active != 0; }
    std::size_t Size() const { return editors.size(); }
    IEditor* Top() const { return editors.empty() ? nullptr : editors.back(); }

private:
    // Deactivates, deletes and removes the top editor.
    void DropTop();

    std::vector<IEditor*> editors;
    Variables variables;
    ControllerData& controllerData;
    std::uint32_t active = 0;
};
