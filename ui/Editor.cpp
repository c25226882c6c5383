#include "ui/Editor.h"

void Editor::Activate()
{
    if (active)
        return;
    ActivateEditor();
    active = 1;
}

void Editor::Deactivate()
{
    if (!active)
        return;
    DeactivateEditor();
    active = 0;
}

EditorStack::EditorStack(ControllerData& data)
    : controllerData(data)
{
}

EditorStack::~EditorStack()
{
    ClearEditorList();
}

void EditorStack::OnEditorCreated(IEditor* editor)
{
    if (!editors.empty())
        editors.back()->Deactivate();
    editors.push_back(editor);
    if (active)
        editor->Activate();
}

void EditorStack::OnDrawEditor(IEditor* editor)
{
    if (active && !editors.empty() && editors.back() == editor)
        editor->Draw();
}

void EditorStack::DropTop()
{
    IEditor* top = editors.back();
    top->Deactivate();
    delete top;
    editors.pop_back();
}

void EditorStack::PopEditor()
{
    if (editors.empty())
        return;
    DropTop();
    if (active && !editors.empty())
        editors.back()->Activate();
}

void EditorStack::ClearEditorList()
{
    while (!editors.empty())
        DropTop();
}

void EditorStack::DrawTopEditor()
{
    if (!editors.empty())
        editors.back()->Draw();
}

void EditorStack::Activate()
{
    if (active)
        return;
    if (!editors.empty())
        editors.back()->Activate();
    active = 1;
}

void EditorStack::Deactivate()
{
    if (!active)
        return;
    if (!editors.empty())
        editors.back()->Deactivate();
    active = 0;
}
